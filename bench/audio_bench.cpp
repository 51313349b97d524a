// Cost of one audio block with every voice sounding, against a floor of plain
// library sines on the same core: one std::sin per sample and voice.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

void BM_FillAudioAllVoices(benchmark::State& state) {
  THeadlessHost host;
  auto form = std::make_unique<TForm1>(host);
  form->FNoiseSeed = 0x55AA33CC;
  form->FStage = stVoltbikes;
  form->FVoltbikes[0].Alive = true;
  std::int16_t block[kWaveBufferSamples];
  double gameTime = 0.0;
  for (auto _ : state) {
    // Envelopes set straight, so all five voices sound the whole block; a few
    // stores, nothing next to the block itself.
    form->FLaserEnv = 1.0;
    form->FLaserFreq = 1350.0;
    form->FExplosionEnv = 1.0;
    form->FSelectEnv = 0.8;
    form->FSelectFreq = 620.0;
    form->FFanfareEnv = 1.0;
    form->FFanfareTimer = 0.0;
    // A new frame time each block, as in the game, so the vibrato is worked
    // out again.
    gameTime += 1.0 / 60;
    form->FGameTime.store(gameTime, std::memory_order_relaxed);
    form->FillAudio(block, kWaveBufferSamples);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillAudioAllVoices)->Unit(benchmark::kMicrosecond);

// What a block would cost if each of the five voices called std::sin for
// every sample. The steps come through DoNotOptimize, so no sine is known at
// compile time, and each result is kept, so no call is dropped; GCC does not
// vectorise std::sin without -ffast-math, so these are 2560 real calls.
void BM_StdSin512x5(benchmark::State& state) {
  constexpr int kVoices = 5;
  constexpr double kTurn = 2 * std::numbers::pi;
  double step[kVoices] = {105.0, 1350.0, 620.0, 440.0, 3000.0};
  for (double& s : step) s *= kTurn / kSampleRate;
  double phase[kVoices] = {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(step);
    for (int i = 0; i < kWaveBufferSamples; ++i) {
      for (int v = 0; v < kVoices; ++v) {
        phase[v] += step[v];
        if (phase[v] > kTurn) phase[v] -= kTurn;
        benchmark::DoNotOptimize(std::sin(phase[v]));
      }
    }
  }
}
BENCHMARK(BM_StdSin512x5)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvek
