#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/form.h"
#include "game/rounding.h"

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

// Taylor coefficients of sin(2*pi*v) in v: (-1)^k (2*pi)^(2k+1) / (2k+1)!.
constexpr double TurnSineCoef(int k) {
  double c = k % 2 == 0 ? 1.0 : -1.0;
  for (int i = 1; i <= 2 * k + 1; ++i) c *= 2.0 * std::numbers::pi / i;
  return c;
}

// sin(2*pi*phase) for a phase in [0, 1], without a call in the sample loop:
// the phase is folded exactly onto a quarter period and the polynomial, to
// v^21, is evaluated by Estrin's scheme. Within a few ulps of std::sin, far
// below one step of the 16-bit output.
inline double SinOfPhase(double phase) {
  const double u = phase - static_cast<double>(phase > 0.5);  // (-1/2, 1/2]
  const double a = std::abs(u);
  const double v = std::copysign(std::min(a, 0.5 - a), u);  // |v| <= 1/4, same sine
  constexpr double c0 = TurnSineCoef(0), c1 = TurnSineCoef(1), c2 = TurnSineCoef(2),
                   c3 = TurnSineCoef(3), c4 = TurnSineCoef(4), c5 = TurnSineCoef(5),
                   c6 = TurnSineCoef(6), c7 = TurnSineCoef(7), c8 = TurnSineCoef(8),
                   c9 = TurnSineCoef(9), c10 = TurnSineCoef(10);
  const double x = v * v, x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
  const double q0 = (c0 + c1 * x) + (c2 + c3 * x) * x2;
  const double q1 = (c4 + c5 * x) + (c6 + c7 * x) * x2;
  const double q2 = (c8 + c9 * x) + c10 * x2;
  return v * (q0 + q1 * x4 + q2 * x8);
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
  // Worked on in locals, so the voices stay in registers across the sine
  // calls; nobody else can look at them while the lock is held.
  std::uint32_t noise = FNoiseSeed;
  double humPhase = FVoltbikePhase;
  double laserEnv = FLaserEnv, laserFreq = FLaserFreq, laserPhase = FLaserPhase;
  double selectEnv = FSelectEnv, selectPhase = FSelectPhase;
  const double selectFreq = FSelectFreq;
  double fanfareEnv = FFanfareEnv, fanfareTimer = FFanfareTimer;
  double explosionEnv = FExplosionEnv;
  // The game time moves once a frame, so the vibrato is worked out again only
  // when it has changed.
  double vibratoTime = 0.0;
  double vibrato = 0.0;
  bool vibratoKnown = false;
  for (int i = 0; i < Count; ++i) {
    double s = 0.0;

    // 32-bit Galois register; it runs on whether or not the explosion sounds.
    noise = (noise >> 1) ^ ((0u - (noise & 1u)) & 0xD0000001u);
    const double n = static_cast<double>(noise & 0xFFFFu) / 32768.0 - 1.0;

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
      AdvancePhase(humPhase, (turbo ? 165.0 : 105.0) + vibrato);
      s += 0.16 * Triangle(humPhase);
    }

    if (laserEnv > kSilent) {
      AdvancePhase(laserPhase, laserFreq);
      s += laserEnv * (laserPhase < 0.5 ? 0.24 : -0.24);
      laserFreq = std::max(laserFreq - 5800.0 * kDelta, 240.0);
      laserEnv *= 0.9984;
    }

    if (selectEnv > kSilent) {
      AdvancePhase(selectPhase, selectFreq);
      s += 0.2 * selectEnv * SinOfPhase(selectPhase);
      selectEnv *= 0.994;
    }

    // The fanfare has no phase of its own; it runs on the blip's.
    if (fanfareEnv > kSilent) {
      fanfareTimer += kDelta;
      AdvancePhase(selectPhase, FanfareNote(fanfareTimer));
      s += 0.24 * fanfareEnv * Triangle(selectPhase);
      fanfareEnv *= 0.9994;
    }

    if (explosionEnv > kSilent) {
      s += 0.52 * explosionEnv * n;
      explosionEnv *= 0.9995;
    }

    // Clipped with min and max rather than branches: a loud mix crosses the
    // limit at random.
    s = std::max(-kClip, std::min(s, kClip));
    Buffer[i] = static_cast<std::int16_t>(RoundHalfEven(s * kFullScale));
  }
  FNoiseSeed = noise;
  FVoltbikePhase = humPhase;
  FLaserEnv = laserEnv;
  FLaserFreq = laserFreq;
  FLaserPhase = laserPhase;
  FSelectEnv = selectEnv;
  FSelectPhase = selectPhase;
  FFanfareEnv = fanfareEnv;
  FFanfareTimer = fanfareTimer;
  FExplosionEnv = explosionEnv;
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
