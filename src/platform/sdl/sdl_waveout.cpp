#include "platform/sdl/sdl_waveout.h"

namespace halvek {

// Placeholder until the SDL audio device lands: no device, silence.
TWaveOutDevice* OpenSdlWaveOut(const TWaveFormat&, TWaveOutProc, void*) { return nullptr; }

}  // namespace halvek
