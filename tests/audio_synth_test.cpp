#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "app/form.h"
#include "platform/headless/headless_host.h"
#include "support/voices.h"

namespace halvek {
namespace {

constexpr double kDelta = 1.0 / 22050.0;

// The form as start-up leaves it for the synthesizer, without opening audio.
class AudioSynth : public ::testing::Test {
 protected:
  THeadlessHost host;
  std::unique_ptr<TForm1> form = std::make_unique<TForm1>(host);

  void SetUp() override {
    form->FNoiseSeed = kStartSeed;
    form->FStage = stAttract;
  }

  std::vector<std::int16_t> Fill(int count) {
    std::vector<std::int16_t> out(count);
    form->FillAudio(out.data(), count);
    return out;
  }
  std::int16_t FillOne() { return Fill(1)[0]; }

  void StartHum(bool turbo = false, double gameTime = 0.0) {
    form->FStage = stVoltbikes;
    form->FVoltbikes[0].Alive = true;
    form->FVoltbikeTurbo = turbo;
    form->FGameTime = gameTime;
  }
};

std::uint32_t NextNoise(std::uint32_t s) {
  return (s & 1u) ? (s >> 1) ^ 0xD0000001u : s >> 1;
}

TEST_F(AudioSynth, NoiseRegisterSteps) {
  const std::uint32_t expected[] = {0x2AD519E6, 0x156A8CF3, 0xDAB54678};
  for (std::uint32_t want : expected) {
    FillOne();
    EXPECT_EQ(form->FNoiseSeed, want);
  }
}

TEST_F(AudioSynth, FirstNoiseValueReachesTheExplosion) {
  form->FExplosionEnv = 1.0;
  // 0.52 * (0x19E6 / 32768 - 1) * 28000
  EXPECT_EQ(FillOne(), std::nearbyint(0.52 * -0.79766845703125 * 28000.0));
  EXPECT_EQ(FillOne(), std::nearbyint(0.52 * 0.9995 * (0x8CF3 / 32768.0 - 1.0) * 28000.0));
}

TEST_F(AudioSynth, SilenceStillRunsTheNoise) {
  struct TCase {
    const char* name;
    THalvekStage stage;
    bool alive;
  };
  const TCase cases[] = {
      {"attract", stAttract, false},     {"hub", stHub, false},
      {"cone", stZelCone, true},         {"stage clear", stStageClear, true},
      {"dead bike", stVoltbikes, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    form->FStage = c.stage;
    form->FVoltbikes[0].Alive = c.alive;
    std::uint32_t want = form->FNoiseSeed;
    for (int i = 0; i < 512; ++i) want = NextNoise(want);
    const std::vector<std::int16_t> block = Fill(512);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0), 512);
    EXPECT_EQ(form->FNoiseSeed, want);
  }
}

// How long each enveloped voice sounds from its trigger; counted one sample
// at a time, so an off-by-one in the threshold shows.
TEST_F(AudioSynth, EnvelopeLengths) {
  using TEnvelopeField = double TForm1::*;
  struct TCase {
    const char* name;
    void (*trigger)(TForm1&);
    TEnvelopeField env;
    int samples;
  };
  const TCase cases[] = {
      {"laser", [](TForm1& f) { f.StartLaserVoice(); }, &TForm1::FLaserEnv, 4314},
      {"explosion from 0.7", [](TForm1& f) { f.KickExplosionVoice(); }, &TForm1::FExplosionEnv,
       13099},
      {"explosion from 1",
       [](TForm1& f) {
         f.KickExplosionVoice();
         f.KickExplosionVoice();
       },
       &TForm1::FExplosionEnv, 13813},
      {"select", [](TForm1& f) { f.StartSelectVoice(); }, &TForm1::FSelectEnv, 1111},
      {"fanfare", [](TForm1& f) { f.StartFanfareVoice(); }, &TForm1::FFanfareEnv, 11510},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    form = std::make_unique<TForm1>(host);
    form->FNoiseSeed = kStartSeed;
    c.trigger(*form);
    int sounded = 0;
    while ((*form).*c.env > 0.001 && sounded < 20000) {
      FillOne();
      ++sounded;
    }
    EXPECT_EQ(sounded, c.samples);
    // A silent voice is skipped outright: nothing of it moves any more.
    const double env = (*form).*c.env;
    const double laserPhase = form->FLaserPhase, laserFreq = form->FLaserFreq;
    const double selectPhase = form->FSelectPhase, fanfareTimer = form->FFanfareTimer;
    const std::vector<std::int16_t> after = Fill(512);
    EXPECT_EQ((*form).*c.env, env);
    EXPECT_GT(env, 0.0);
    EXPECT_EQ(form->FLaserPhase, laserPhase);
    EXPECT_EQ(form->FLaserFreq, laserFreq);
    EXPECT_EQ(form->FSelectPhase, selectPhase);
    EXPECT_EQ(form->FFanfareTimer, fanfareTimer);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), 512);
  }
}

TEST_F(AudioSynth, LaserChirpFallsToItsFloor) {
  form->StartLaserVoice();
  // The square wave is never silent while the laser sounds.
  const std::vector<std::int16_t> chirp = Fill(4314 + 512);
  EXPECT_EQ(std::count(chirp.begin(), chirp.begin() + 4314, 0), 0);
  EXPECT_EQ(std::count(chirp.begin() + 4314, chirp.end(), 0), 512);
  EXPECT_EQ(form->FLaserFreq, 240.0);
  EXPECT_EQ(chirp[0], 6720);  // full loudness, first half of the period

  form = std::make_unique<TForm1>(host);
  form->StartLaserVoice();
  Fill(1);
  EXPECT_DOUBLE_EQ(form->FLaserFreq, 1350.0 - 5800.0 / 22050.0);
  EXPECT_DOUBLE_EQ(form->FLaserEnv, 0.9984);
  EXPECT_DOUBLE_EQ(form->FLaserPhase, 1350.0 / 22050.0);
}

TEST_F(AudioSynth, LaserRestartKeepsItsPhase) {
  form->StartLaserVoice();
  Fill(1000);
  const double phase = form->FLaserPhase;
  ASSERT_LT(form->FLaserEnv, 0.5);
  form->StartLaserVoice();
  EXPECT_EQ(form->FLaserEnv, 1.0);
  EXPECT_EQ(form->FLaserFreq, 1350.0);
  EXPECT_EQ(form->FLaserPhase, phase);
  FillOne();
  double want = phase + 1350.0 * kDelta;
  if (want > 1.0) want -= 1.0;
  EXPECT_DOUBLE_EQ(form->FLaserPhase, want);
}

TEST_F(AudioSynth, ExplosionKicksSaturateAtOne) {
  struct TCase {
    double before;
    double after;
  };
  const TCase cases[] = {{0.0, 0.7}, {0.7, 1.0}, {1.0, 1.0}, {0.2, 0.9}, {0.5, 1.0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.before);
    form->FExplosionEnv = c.before;
    form->KickExplosionVoice();
    EXPECT_DOUBLE_EQ(form->FExplosionEnv, c.after);
  }
}

TEST_F(AudioSynth, TriggersTouchNoPhase) {
  form->FLaserPhase = 0.3;
  form->FSelectPhase = 0.6;
  form->FVoltbikePhase = 0.9;
  form->FFanfareTimer = 0.4;
  form->StartLaserVoice();
  form->KickExplosionVoice();
  form->StartSelectVoice();
  form->StartFanfareVoice();
  EXPECT_EQ(form->FLaserPhase, 0.3);
  EXPECT_EQ(form->FSelectPhase, 0.6);
  EXPECT_EQ(form->FVoltbikePhase, 0.9);
  EXPECT_EQ(form->FSelectEnv, 0.8);
  EXPECT_EQ(form->FSelectFreq, 620.0);
  EXPECT_EQ(form->FFanfareEnv, 1.0);
  EXPECT_EQ(form->FFanfareTimer, 0.0);
}

// The blip and the fanfare share one phase; in a sample where both sound it
// moves by the sum of their frequencies, and each reads it after its own step.
TEST_F(AudioSynth, SelectAndFanfareShareThePhase) {
  struct TCase {
    double timer;  // before the sample
    double note;
  };
  const TCase cases[] = {
      {0.0, 330.0},       {1.0 / 12, 440.0}, {2.0 / 12, 554.37},
      {3.0 / 12, 659.25}, {4.0 / 12, 330.0},  // the arpeggio starts over
      {7.0 / 12, 659.25},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.note);
    form->StartSelectVoice();
    form->StartFanfareVoice();
    form->FFanfareTimer = c.timer;
    form->FSelectPhase = 0.1;
    const std::int16_t sample = FillOne();
    EXPECT_NEAR(form->FSelectPhase, 0.1 + (620.0 + c.note) * kDelta, 1e-15);
    const double blipPhase = 0.1 + 620.0 * kDelta;
    const double bothPhase = form->FSelectPhase;
    const double mix = 0.2 * 0.8 * std::sin(2 * std::numbers::pi * blipPhase) +
                       0.24 * (1 - 4 * std::abs(bothPhase - 0.5));
    EXPECT_EQ(sample, std::nearbyint(mix * 28000));
  }
}

// The blip alone, across its whole period and at a loudness no trigger
// gives (0.2 * 4 = 0.8 of full scale), so that any error in the sine shows.
TEST_F(AudioSynth, SelectBlipIsASineAt620Hz) {
  form->StartSelectVoice();
  for (int k = 0; k <= 1000; ++k) {
    const double start = k / 1000.0;
    form->FSelectEnv = 4.0;
    form->FSelectPhase = start;
    const std::int16_t sample = FillOne();
    double phase = start + 620.0 * kDelta;
    if (phase > 1.0) phase -= 1.0;
    ASSERT_DOUBLE_EQ(form->FSelectPhase, phase) << start;
    ASSERT_EQ(sample, std::nearbyint(0.8 * std::sin(2 * std::numbers::pi * phase) * 28000))
        << start;
  }
}

TEST_F(AudioSynth, PhaseOfExactlyOneWrapsOnTheNextStep) {
  // Half a period per sample lands the laser's phase on exactly 1.
  form->FLaserEnv = 1.0;
  form->FLaserFreq = 11025.0;
  form->FLaserPhase = 0.5;
  ASSERT_EQ(11025.0 * kDelta, 0.5);
  EXPECT_EQ(FillOne(), -6720);
  EXPECT_EQ(form->FLaserPhase, 1.0);
  EXPECT_EQ(FillOne(), std::nearbyint(0.9984 * 0.24 * 28000));
  EXPECT_GT(form->FLaserPhase, 0.49);
  EXPECT_LT(form->FLaserPhase, 0.5);
}

TEST_F(AudioSynth, HumFrequencyFollowsTurboAndVibrato) {
  struct TCase {
    bool turbo;
    double gameTime;
    double freq;
  };
  const double pi = std::numbers::pi;
  const TCase cases[] = {
      {false, 0.0, 105.0},
      {true, 0.0, 165.0},
      {false, pi / 36, 111.0},     // sin(18 t) = 1
      {true, 3 * pi / 36, 159.0},  // sin(18 t) = -1
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.freq);
    StartHum(c.turbo, c.gameTime);
    form->FVoltbikePhase = 0.2;
    FillOne();
    EXPECT_NEAR(form->FVoltbikePhase, 0.2 + c.freq * kDelta, 1e-12);
  }
}

TEST_F(AudioSynth, HumPeaksAt4480) {
  StartHum();
  form->FVoltbikePhase = 0.5 - 105.0 * kDelta;
  EXPECT_EQ(FillOne(), 4480);
  form->FVoltbikePhase = 1.0 - 105.0 * kDelta;
  EXPECT_EQ(FillOne(), -4480);
}

TEST_F(AudioSynth, MixIsClippedToPlusMinus26600) {
  // Every voice near its crest, the noise at its top: well past 0.95.
  StartHum();
  form->FVoltbikePhase = 0.5 - 105.0 * kDelta;
  form->FNoiseSeed = 0x0001FFFE;  // next state 0x0000FFFF: n just below 1
  form->FExplosionEnv = 1.0;
  form->StartLaserVoice();
  form->FLaserPhase = 0.1;
  form->StartSelectVoice();
  form->StartFanfareVoice();
  form->FSelectPhase = 0.45;
  EXPECT_EQ(FillOne(), 26600);

  // And every voice near its trough, the noise at -1.
  form->FVoltbikePhase = 1.0 - 105.0 * kDelta;
  form->FNoiseSeed = 0x00020000;  // next state 0x00010000: n = -1
  form->FExplosionEnv = 1.0;
  form->StartLaserVoice();
  form->FLaserPhase = 0.6;
  form->StartSelectVoice();
  form->StartFanfareVoice();
  form->FSelectPhase = 0.9;
  EXPECT_EQ(FillOne(), -26600);
}

TEST_F(AudioSynth, MixOfExactlyMinus095IsFullScale) {
  form->FLaserEnv = 0.95 / 0.24;
  ASSERT_EQ(form->FLaserEnv * -0.24, -0.95);
  form->FLaserFreq = 1350.0;
  form->FLaserPhase = 0.7;
  EXPECT_EQ(FillOne(), -26600);
}

// The hum has no envelope: it stops in the first sample after its condition
// fails and picks up again from the phase it had.
TEST_F(AudioSynth, HumStopsAndResumesWithItsPhase) {
  struct TCase {
    const char* name;
    void (*stop)(TForm1&);
  };
  const TCase cases[] = {
      {"stage changed", [](TForm1& f) { f.FStage = stStageClear; }},
      {"player died", [](TForm1& f) { f.FVoltbikes[0].Alive = false; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    THeadlessHost refHost;
    TForm1 reference(refHost);
    form = std::make_unique<TForm1>(host);
    for (TForm1* f : {form.get(), &reference}) {
      f->FStage = stVoltbikes;
      f->FVoltbikes[0].Alive = true;
      f->FGameTime = 0.3;
    }
    std::vector<std::int16_t> want(1024);
    reference.FillAudio(want.data(), 1024);

    Fill(512);
    c.stop(*form);
    const double phase = form->FVoltbikePhase;
    const std::vector<std::int16_t> quiet = Fill(512);
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 0), 512);
    EXPECT_EQ(form->FVoltbikePhase, phase);

    form->FStage = stVoltbikes;
    form->FVoltbikes[0].Alive = true;
    const std::vector<std::int16_t> resumed = Fill(512);
    EXPECT_TRUE(std::equal(resumed.begin(), resumed.end(), want.begin() + 512));
  }
}

// Sample by sample, the hum follows the condition at the very sample it
// changes.
TEST_F(AudioSynth, HumFollowsTheStageToTheSample) {
  StartHum();
  form->FVoltbikePhase = 0.5 - 105.0 * kDelta;
  EXPECT_EQ(FillOne(), 4480);
  form->FStage = stHub;
  EXPECT_EQ(FillOne(), 0);
  form->FStage = stVoltbikes;
  EXPECT_NE(FillOne(), 0);
}

}  // namespace
}  // namespace halvek
