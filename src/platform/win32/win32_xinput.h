#pragma once
// Game controllers through XInput, loaded at run time: a system without any
// XInput DLL simply has no controllers. They drive the game keys as on the
// SDL backend: the d-pad and the left stick steer, A and Start fire, Back
// quits.
#include <windows.h>
#include <xinput.h>

namespace halvek {

using TXInputGetState = DWORD(WINAPI*)(DWORD userIndex, XINPUT_STATE* state);

// XInputGetState from the first of the named DLLs that loads from the
// system folder and has it; null when none does.
TXInputGetState LoadXInput(const wchar_t* const* dlls, int count);
// The same from xinput1_4, xinput1_3 or xinput9_1_0, loaded once per run.
TXInputGetState SystemXInput();

class TXInputPads {
 public:
  static constexpr int kSlots = XUSER_MAX_COUNT;
  // Asking an empty slot is slow on Windows: one is probed again, for a pad
  // plugged in, this long after it was last found empty.
  static constexpr ULONGLONG kReprobeMs = 1000;

  // Null getState: no controllers at all.
  explicit TXInputPads(TXInputGetState getState = SystemXInput()) : FGetState(getState) {}

  // The keys the pads drive: Left, Right, Up, Down, Space and Escape.
  static bool Drives(int virtualKey);
  // Whether a pad holds the key. The game asks each key once a frame, so a
  // key asked again since the last reading starts a new frame, and only
  // then are the pads read again.
  bool Held(int virtualKey, ULONGLONG nowMs);

  // Reads the connected slots, and the empty ones that are due.
  void Poll(ULONGLONG nowMs);
  // From the last reading.
  bool HeldNow(int virtualKey) const;
  int Connected() const;

 private:
  struct TSlot {
    bool Connected = false;
    XINPUT_GAMEPAD Pad{};
    ULONGLONG NextProbe = 0;
  };

  TXInputGetState FGetState;
  TSlot FSlots[kSlots];
  // The keys asked since the last reading; all at first, so that the very
  // first question reads the pads.
  unsigned FAsked = ~0u;
};

}  // namespace halvek
