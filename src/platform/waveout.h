#pragma once
// A wave-out device in the manner of a desktop audio API: buffers are
// prepared, queued, played in order and handed back one by one through a
// notification procedure that runs on the device's own thread.
#include <cstddef>
#include <cstdint>

namespace halvek {

struct TWaveFormat {
  int SamplesPerSec = 22050;
  int Channels = 1;
  int BitsPerSample = 16;
};

struct TWaveHeader {
  std::uint8_t* Data = nullptr;
  std::uint32_t BufferLength = 0;  // bytes
  std::uint32_t Flags = 0;
  void* DeviceSlot = nullptr;  // the device's own bookkeeping
};

// The wave-out API's own names for its header flags and messages.
// NOLINTBEGIN(readability-identifier-naming)
constexpr std::uint32_t WHDR_PREPARED = 0x2;
constexpr std::uint32_t WHDR_INQUEUE = 0x10;

constexpr unsigned WOM_OPEN = 955;
constexpr unsigned WOM_CLOSE = 956;
constexpr unsigned WOM_DONE = 957;
// NOLINTEND(readability-identifier-naming)

class TWaveOutDevice;

// device, message, the instance given at open, first parameter (the header
// for WOM_DONE), second parameter.
using TWaveOutProc = void (*)(TWaveOutDevice* device, unsigned msg, void* instance,
                              TWaveHeader* header, std::uintptr_t param2);

class TWaveOutDevice {
 public:
  virtual ~TWaveOutDevice() = default;
  virtual void PrepareHeader(TWaveHeader* header) = 0;
  virtual void Write(TWaveHeader* header) = 0;
  // Stops playing and hands back every queued buffer; when it returns no
  // notification is running or will run for those buffers.
  virtual void Reset() = 0;
  virtual void UnprepareHeader(TWaveHeader* header) = 0;
  // Releases the device; the object is gone afterwards.
  virtual void Close() = 0;
};

}  // namespace halvek
