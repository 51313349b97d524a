#pragma once
// The game's wave-out device on the system's waveOut API: the default
// device (WAVE_MAPPER) with a callback function, whose buffer-done
// notifications reach the game's procedure on a refill thread of our own,
// in the order the buffers came back.
// clang-format off
// Ours first: mmsystem.h defines WOM_DONE, WHDR_PREPARED and their kin as
// macros, which would rewrite our own constants of those names. Code that
// sees this header uses the system's spelling (MM_WOM_DONE, WHDR_INQUEUE).
#include "platform/waveout.h"
#include <windows.h>
#include <mmsystem.h>
// clang-format on

namespace halvek {

// The waveOut functions the device uses; tests put a fake sound card here.
struct TWinMmApi {
  decltype(&::waveOutOpen) Open;
  decltype(&::waveOutPrepareHeader) Prepare;
  decltype(&::waveOutWrite) Write;
  decltype(&::waveOutReset) Reset;
  decltype(&::waveOutUnprepareHeader) Unprepare;
  decltype(&::waveOutClose) Close;
};

// The system's waveOut, all six functions or none (the game then runs
// silent).
const TWinMmApi& SystemWinMm();

// A function of winmm.dll, or null. winmm is not among the DLLs the system
// always takes from its own folder: imported by name, a winmm.dll planted
// beside the program (a Downloads folder) would load before any of our code
// ran. So it is loaded at run time, from System32 only, once.
FARPROC WinMmProc(const char* name);
template <typename T>
T WinMmFunction(const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(WinMmProc(name)));
}

// Null when the device cannot be opened (the game then runs silent).
TWaveOutDevice* OpenWin32WaveOut(const TWaveFormat& format, TWaveOutProc proc, void* instance,
                                 const TWinMmApi& api = SystemWinMm());

}  // namespace halvek
