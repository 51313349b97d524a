/*
 * Turns the state of XInput controllers into answers about which game keys are held. Poll copies
 * each connected pad's state into its slot, and HeldNow answers from those copies alone, passing
 * them through Reading to PadHoldsKey. Held ties the two together: it notes each key asked and
 * polls when one comes round again, so the keys of one frame share a reading.
 */
#include "platform/win32/win32_xinput.h"

#include "platform/pad_keys.h"

namespace halvek {

namespace {

// The stick's y is negated as an int because the opposite of -32768 does not fit in a SHORT.
TPadReading Reading(const XINPUT_GAMEPAD& pad) {
  auto button = [&pad](WORD b) { return (pad.wButtons & b) != 0; };
  TPadReading r;
  r.Up = button(XINPUT_GAMEPAD_DPAD_UP);
  r.Down = button(XINPUT_GAMEPAD_DPAD_DOWN);
  r.Left = button(XINPUT_GAMEPAD_DPAD_LEFT);
  r.Right = button(XINPUT_GAMEPAD_DPAD_RIGHT);
  r.A = button(XINPUT_GAMEPAD_A);
  r.Start = button(XINPUT_GAMEPAD_START);
  r.Back = button(XINPUT_GAMEPAD_BACK);
  r.StickX = pad.sThumbLX;
  // XInput's stick y grows upwards.
  r.StickY = -int{pad.sThumbLY};
  return r;
}

}  // namespace

TXInputGetState LoadXInput(const wchar_t* const* dlls, int count) {
  for (int i = 0; i < count; ++i) {
    // Only the system's own copy, never one planted next to the game.
    HMODULE dll = LoadLibraryExW(dlls[i], nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dll == nullptr) continue;
    FARPROC getState = GetProcAddress(dll, "XInputGetState");
    if (getState != nullptr) {
      // Kept loaded for the rest of the run.
      return reinterpret_cast<TXInputGetState>(reinterpret_cast<void*>(getState));
    }
    FreeLibrary(dll);
  }
  return nullptr;
}

TXInputGetState SystemXInput() {
  static const wchar_t* const kDlls[] = {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"};
  static const TXInputGetState getState = LoadXInput(kDlls, 3);
  return getState;
}

bool TXInputPads::Drives(int virtualKey) {
  return PadKeyBit(virtualKey) != 0;
}

bool TXInputPads::Held(int virtualKey, ULONGLONG nowMs) {
  const unsigned bit = PadKeyBit(virtualKey);
  if (bit == 0 || FGetState == nullptr) return false;
  // Asking Left, Right, Left reads the pads at the second Left, then marks Left alone as asked.
  if ((FAsked & bit) != 0) {
    Poll(nowMs);
    FAsked = 0;
  }
  FAsked |= bit;
  return HeldNow(virtualKey);
}

void TXInputPads::Poll(ULONGLONG nowMs) {
  if (FGetState == nullptr) return;
  for (int i = 0; i < kSlots; ++i) {
    TSlot& slot = FSlots[i];
    // NextProbe starts at 0, so the first poll tries every slot. One found empty at 5000 is
    // skipped until 6000.
    if (!slot.Connected && nowMs < slot.NextProbe) continue;
    XINPUT_STATE state{};
    if (FGetState(static_cast<DWORD>(i), &state) == ERROR_SUCCESS) {
      slot.Connected = true;
      slot.Pad = state.Gamepad;
    } else {
      // ERROR_DEVICE_NOT_CONNECTED, or anything else: nothing held there.
      slot = TSlot{};
      // Set after the reset, which would zero it.
      slot.NextProbe = nowMs + kReprobeMs;
    }
  }
}

bool TXInputPads::HeldNow(int virtualKey) const {
  for (const TSlot& slot : FSlots) {
    if (slot.Connected && PadHoldsKey(Reading(slot.Pad), virtualKey)) return true;
  }
  return false;
}

int TXInputPads::Connected() const {
  int n = 0;
  for (const TSlot& slot : FSlots) n += slot.Connected;
  return n;
}

}  // namespace halvek
