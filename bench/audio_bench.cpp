// Cost of one audio block with every voice sounding, against the 23.2 ms the
// block lasts when played.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

constexpr double kBlockSeconds = double{kWaveBufferSamples} / kSampleRate;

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
  // Seconds of sound made per second of work.
  state.counters["realtime_x"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlockSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillAudioAllVoices)->Unit(benchmark::kMicrosecond)->Repetitions(9);

}  // namespace
}  // namespace halvek
