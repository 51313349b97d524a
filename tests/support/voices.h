#pragma once
// What the audio tests share: the noise seed a created form starts from (the
// smoke test pins the game to it) and a burst that makes the very first
// buffers carry sound.
#include <cstdint>

#include "app/form.h"

namespace halvek {

inline constexpr std::uint32_t kStartSeed = 0x55AA33CC;

// Laser, noise and fanfare at once.
inline void FireVoices(TForm1& f) {
  f.StartLaserVoice();
  f.KickExplosionVoice();
  f.StartFanfareVoice();
}

}  // namespace halvek
