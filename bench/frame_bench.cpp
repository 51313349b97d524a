// Whole frames through the real frame tick (AppIdle: clock, input, update,
// render, present), where the other benchmarks time the render or the
// present alone. The host hands the surface over without a copy, as
// a real window does, so only our part is timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <numbers>

#include "app/form.h"
#include "bench_support.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

constexpr double kFrameDt = 1.0 / 60;

std::unique_ptr<TForm1> NewForm(THeadlessHost& host) {
  host.CopyOnPresent = false;
  return NewBenchGame(host, 42);
}

void Tick(THeadlessHost& host, TForm1& form) {
  host.AdvanceClock(kFrameDt);
  bool done = false;
  form.AppIdle(done);
}

// A game being played in the cone: fire held, the player sweeping from side
// to side, the rings spinning, growing and losing segments. When the round
// ends (won or lost) it starts again, outside the timing. Presented into a
// window of the given client size, as after the user resized it.
void BM_WholeFrame(benchmark::State& state) {
  THeadlessHost host;
  auto form = NewForm(host);
  host.ResizeClient(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  host.SetKey(vk::Space, true);
  int frame = 0;
  for (auto _ : state) {
    if (form->FStage != stZelCone) {
      state.PauseTiming();
      form->StartNewGame();
      form->EnterSector(1);
      state.ResumeTiming();
    }
    const bool left = (frame++ / 40) % 2 == 0;
    host.SetKey(vk::Left, left);
    host.SetKey(vk::Right, !left);
    Tick(host, *form);
    benchmark::DoNotOptimize(host.Presented().data());
  }
  if (host.PresentedWidth() != state.range(0) || host.PresentedHeight() != state.range(1))
    state.SkipWithError("the frame was presented at another size");
  form->FormDestroy();
}
BENCHMARK(BM_WholeFrame)->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// The fullest state each arena can reach, built afresh before every timed
// frame, which then steps it, draws it and presents it.
void FullVoltbikes(TForm1& f) {
  f.StartNewGame();
  f.FLevel = 3;
  f.EnterSector(0);
  // Every free cell carries a trail; at 60 frames a second no bike reaches
  // the next cell in one frame, so all four stay up.
  for (int x = 1; x < kVoltbikeCols - 1; ++x)
    for (int y = 1; y < kVoltbikeRows - 1; ++y)
      if (f.FVoltbikeGrid[x][y] == 0) f.FVoltbikeGrid[x][y] = 1 + (x + y) % 4;
  FillSparks(f, 150, 150, 60, 40, 0xFFD73C);
}

void FullZelCone(TForm1& f) {
  f.StartNewGame();
  f.EnterSector(1);
  for (TZelRing& ring : f.FZelRings)
    for (bool& present : ring.Segments) present = true;
  for (int i = 0; i < kProjCount; ++i)
    f.SpawnProj(true, 0, 200 + 20.0 * i, 300 + 12.0 * (i % 10), -std::numbers::pi / 2, 680);
  FillSparks(f, 180, 250, 55, 30, 0x5AF5FF);
}

void FullTanks(TForm1& f) {
  f.StartNewGame();
  f.FLevel = 4;
  f.EnterSector(2);
  f.FPlayerAngle = 0.7;
  // Shells in the open corridors, none near the player.
  for (int i = 0; i < kProjCount; ++i)
    f.SpawnProj(i % 3 == 0, 1, 400 + 15.0 * (i % 10), 180 + 150.0 * (i / 10), 0.2 * i, 300);
  FillSparks(f, 150, 150, 60, 40, 0xFF5050);
}

void FullVyrTower(TForm1& f) {
  f.StartNewGame();
  f.FLevel = 10;  // the largest swarm
  f.EnterSector(3);
  for (int i = 0; i < kProjCount; ++i)
    f.SpawnProj(true, 0, 150 + 24.0 * i, 200 + 15.0 * i, -1.0 + 0.07 * i, 580);
  FillSparks(f, 200, 300, 55, 20, 0xFF6EFF);
}

void BM_HeaviestFrame(benchmark::State& state, void (*build)(TForm1&), THalvekStage arena) {
  THeadlessHost host;
  auto form = NewForm(host);
  bool stayed = true;
  for (auto _ : state) {
    state.PauseTiming();
    build(*form);
    state.ResumeTiming();
    Tick(host, *form);
    benchmark::DoNotOptimize(host.Presented().data());
    stayed = stayed && form->FStage == arena;
  }
  // A frame that ended the round would have drawn a near-empty screen.
  if (!stayed) state.SkipWithError("the frame left the arena");
  form->FormDestroy();
}
BENCHMARK_CAPTURE(BM_HeaviestFrame, voltbikes, FullVoltbikes, stVoltbikes)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HeaviestFrame, zel_cone, FullZelCone, stZelCone)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HeaviestFrame, tanks, FullTanks, stTanks)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HeaviestFrame, vyr_tower, FullVyrTower, stVyrTower)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvek
