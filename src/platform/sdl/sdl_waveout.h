#pragma once
#include "platform/waveout.h"

namespace halvek {

// Opens the default audio output through SDL2 as a wave-out device; null when
// no device can be opened (the game then runs silent).
TWaveOutDevice* OpenSdlWaveOut(const TWaveFormat& format, TWaveOutProc proc, void* instance);

}  // namespace halvek
