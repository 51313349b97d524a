#pragma once
// Keys that were already held when the main window appeared belong to what
// came before it: the Escape or Enter that closed the splash must not also
// quit the game or start one. Such a key reads as up until it has been seen
// up once; from then on it counts as usual. Hosts also latch keys that a
// window command of their own has used (the Return of Alt+Return).
#include <array>

namespace halvek {

class TKeyLatch {
 public:
  static constexpr int kKeys = 256;

  // Latches every key that held(virtualKey) reports down now, and only those.
  template <typename THeld>
  void LatchHeld(THeld&& held) {
    for (int k = 0; k < kKeys; ++k) FLatched[k] = held(k);
  }
  void Latch(int virtualKey) {
    if (InRange(virtualKey)) FLatched[virtualKey] = true;
  }
  // A key-up event: the key counts again from its next press.
  void Release(int virtualKey) {
    if (InRange(virtualKey)) FLatched[virtualKey] = false;
  }
  // One reading of a key: what the game may see of it. Seeing a latched key
  // up releases it.
  bool Filter(int virtualKey, bool down) {
    if (!InRange(virtualKey) || !FLatched[virtualKey]) return down;
    if (!down) FLatched[virtualKey] = false;
    return false;
  }
  bool Latched(int virtualKey) const { return InRange(virtualKey) && FLatched[virtualKey]; }

 private:
  static bool InRange(int virtualKey) { return virtualKey >= 0 && virtualKey < kKeys; }
  std::array<bool, kKeys> FLatched{};
};

}  // namespace halvek
