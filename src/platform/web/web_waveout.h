#pragma once
#include "platform/waveout.h"

namespace halvek {

// The page's Web Audio stream as a wave-out device; null when the browser
// has no Web Audio or the format is not the game's (the game then runs
// silent). There is no audio thread: buffers come back through the page's
// event loop, between frames, and are refilled there.
TWaveOutDevice* OpenWebWaveOut(const TWaveFormat& format, TWaveOutProc proc, void* instance);

}  // namespace halvek
