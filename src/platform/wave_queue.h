#pragma once
// Queued wave headers chained through their DeviceSlot, so a device's queue
// needs no storage of its own and nothing allocates on an audio thread. No
// lock inside: each device guards its queue as its threads need.
#include "platform/waveout.h"

namespace halvek {

class TWaveQueue {
 public:
  TWaveHeader* Front() const { return FHead; }

  // Marks the header queued; HandBack clears the mark.
  void Push(TWaveHeader* header) {
    header->Flags |= WHDR_INQUEUE;
    header->DeviceSlot = nullptr;
    if (FTail != nullptr) {
      FTail->DeviceSlot = header;
    } else {
      FHead = header;
    }
    FTail = header;
  }

  // Null when empty. The header comes off unlinked: a chain of one.
  TWaveHeader* PopFront() {
    TWaveHeader* header = FHead;
    if (header == nullptr) return nullptr;
    FHead = static_cast<TWaveHeader*>(header->DeviceSlot);
    if (FHead == nullptr) FTail = nullptr;
    header->DeviceSlot = nullptr;
    return header;
  }

  // Empties the queue; what it held stays linked, for HandBack.
  TWaveHeader* TakeAll() {
    TWaveHeader* chain = FHead;
    FHead = FTail = nullptr;
    return chain;
  }

  // Hands a chain back, in order. The link is read before each notification:
  // the proc may write the header again, which relinks it.
  static void HandBack(TWaveHeader* chain, TWaveOutDevice* device, TWaveOutProc proc,
                       void* instance) {
    while (chain != nullptr) {
      TWaveHeader* next = static_cast<TWaveHeader*>(chain->DeviceSlot);
      chain->DeviceSlot = nullptr;
      chain->Flags &= ~WHDR_INQUEUE;
      proc(device, WOM_DONE, instance, chain, 0);
      chain = next;
    }
  }

 private:
  TWaveHeader* FHead = nullptr;
  TWaveHeader* FTail = nullptr;
};

}  // namespace halvek
