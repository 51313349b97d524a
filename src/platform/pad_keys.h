#pragma once
// The game keys a game controller holds, the same on every backend: the
// d-pad or the left stick steer, A or Start fires, Back (Select, View) is
// Escape: a player with only a controller needs a way out. Each backend reads
// its own controller API into a TPadReading.
#include "platform/host.h"

namespace halvek {

// Stick travel (of 32767) that still counts as centred.
constexpr int kPadStickDeadZone = 8000;

struct TPadReading {
  bool Up = false, Down = false, Left = false, Right = false;
  bool A = false, Start = false;
  bool Back = false;
  // The left stick, -32768 to 32767; y grows downwards, as on screen.
  int StickX = 0, StickY = 0;
};

// The keys a controller drives, in the order of their bits in PadKeyBit.
inline constexpr int kPadKeys[] = {vk::Left, vk::Right, vk::Up, vk::Down, vk::Space, vk::Escape};

// One bit per driven key; 0 for a key no controller drives.
constexpr unsigned PadKeyBit(int virtualKey) {
  for (unsigned i = 0; i < sizeof kPadKeys / sizeof kPadKeys[0]; ++i) {
    if (kPadKeys[i] == virtualKey) return 1u << i;
  }
  return 0u;
}

constexpr bool PadHoldsKey(const TPadReading& pad, int virtualKey) {
  switch (virtualKey) {
    case vk::Left:
      return pad.Left || pad.StickX < -kPadStickDeadZone;
    case vk::Right:
      return pad.Right || pad.StickX > kPadStickDeadZone;
    case vk::Up:
      return pad.Up || pad.StickY < -kPadStickDeadZone;
    case vk::Down:
      return pad.Down || pad.StickY > kPadStickDeadZone;
    case vk::Space:
      return pad.A || pad.Start;
    case vk::Escape:
      return pad.Back;
    default:
      return false;
  }
}

}  // namespace halvek
