#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/form.h"

namespace halvek {

namespace {

constexpr double kDelta = 1.0 / kSampleRate;
constexpr double kSilent = 0.001;
constexpr double kClip = 0.95;
constexpr double kFullScale = 28000.0;

// A phase of exactly 1 is kept; it wraps on the next step.
inline void AdvancePhase(double& phase, double freq) {
  phase += freq * kDelta;
  if (phase > 1.0) phase -= 1.0;
}

inline double Triangle(double phase) {
  return 1.0 - 4.0 * std::abs(phase - 0.5);
}

inline double FanfareNote(double timer) {
  switch (static_cast<int>(12.0 * timer) % 4) {
    case 0:
      return 330.0;
    case 1:
      return 440.0;
    case 2:
      return 554.37;
    default:
      return 659.25;
  }
}

}  // namespace

void TForm1::FillAudio(std::int16_t* Buffer, int Count) {
  std::lock_guard<std::mutex> hold(FAudioLock);
  // The game time moves once a frame, so the vibrato is worked out again only
  // when it has changed.
  double vibratoTime = 0.0;
  double vibrato = 0.0;
  bool vibratoKnown = false;
  for (int i = 0; i < Count; ++i) {
    double s = 0.0;

    // 32-bit Galois register; it runs on whether or not the explosion sounds.
    const std::uint32_t out = FNoiseSeed & 1u;
    FNoiseSeed >>= 1;
    if (out != 0) FNoiseSeed ^= 0xD0000001u;
    const double n = static_cast<double>(FNoiseSeed & 0xFFFFu) / 32768.0 - 1.0;

    // The game thread writes these without the lock; each is read whole,
    // once per sample, so the hum follows the game to the sample.
    if (FStage.load(std::memory_order_relaxed) == stVoltbikes &&
        FVoltbikes[0].Alive.load(std::memory_order_relaxed)) {
      const bool turbo = FVoltbikeTurbo.load(std::memory_order_relaxed);
      const double t = FGameTime.load(std::memory_order_relaxed);
      if (!vibratoKnown || t != vibratoTime) {
        vibratoTime = t;
        vibrato = 6.0 * std::sin(18.0 * t);
        vibratoKnown = true;
      }
      AdvancePhase(FVoltbikePhase, (turbo ? 165.0 : 105.0) + vibrato);
      s += 0.16 * Triangle(FVoltbikePhase);
    }

    if (FLaserEnv > kSilent) {
      AdvancePhase(FLaserPhase, FLaserFreq);
      s += FLaserEnv * (FLaserPhase < 0.5 ? 0.24 : -0.24);
      FLaserFreq = std::max(FLaserFreq - 5800.0 * kDelta, 240.0);
      FLaserEnv *= 0.9984;
    }

    if (FSelectEnv > kSilent) {
      AdvancePhase(FSelectPhase, FSelectFreq);
      s += 0.2 * FSelectEnv * std::sin(2.0 * std::numbers::pi * FSelectPhase);
      FSelectEnv *= 0.994;
    }

    // The fanfare has no phase of its own; it runs on the blip's.
    if (FFanfareEnv > kSilent) {
      FFanfareTimer += kDelta;
      AdvancePhase(FSelectPhase, FanfareNote(FFanfareTimer));
      s += 0.24 * FFanfareEnv * Triangle(FSelectPhase);
      FFanfareEnv *= 0.9994;
    }

    if (FExplosionEnv > kSilent) {
      s += 0.52 * FExplosionEnv * n;
      FExplosionEnv *= 0.9995;
    }

    s = std::clamp(s, -kClip, kClip);
    Buffer[i] = static_cast<std::int16_t>(std::nearbyint(s * kFullScale));
  }
}

void TForm1::StartLaserVoice() {
  std::lock_guard<std::mutex> hold(FAudioLock);
  FLaserEnv = 1.0;
  FLaserFreq = 1350.0;
}

void TForm1::KickExplosionVoice() {
  std::lock_guard<std::mutex> hold(FAudioLock);
  FExplosionEnv = std::min(FExplosionEnv + 0.7, 1.0);
}

void TForm1::StartSelectVoice() {
  std::lock_guard<std::mutex> hold(FAudioLock);
  FSelectEnv = 0.8;
  FSelectFreq = 620.0;
}

void TForm1::StartFanfareVoice() {
  std::lock_guard<std::mutex> hold(FAudioLock);
  FFanfareEnv = 1.0;
  FFanfareTimer = 0.0;
}

}  // namespace halvek
