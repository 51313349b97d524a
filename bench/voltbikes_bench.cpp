#include <benchmark/benchmark.h>

#include <memory>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

// The busiest voltbike frame there can be: every inner cell carries a trail,
// all four heads are up and every spark slot is in use.
std::unique_ptr<TForm1> FullGrid(THeadlessHost& host) {
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  form->FRandom.Seed(42);
  form->StartNewGame();
  form->FLevel = 3;
  form->EnterSector(0);
  for (int x = 1; x < kVoltbikeCols - 1; ++x)
    for (int y = 1; y < kVoltbikeRows - 1; ++y) form->FVoltbikeGrid[x][y] = 1 + (x + y) % 4;
  for (int i = 0; i < 12; ++i) form->SpawnExplosion(150 + 60.0 * i, 150 + 40.0 * i, 10, 0xFFD73C);
  form->UpdateParticles(0.1);  // spread the sparks out a little
  return form;
}

void BM_RenderVoltbikesWorst(benchmark::State& state) {
  THeadlessHost host;
  auto form = FullGrid(host);
  for (auto _ : state) {
    form->RenderFrame();
    benchmark::DoNotOptimize(form->FBackBuffer->Data());
  }
  form->FormDestroy();
}
BENCHMARK(BM_RenderVoltbikesWorst)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The arena's own share of that frame.
void BM_DrawVoltbikeSceneWorst(benchmark::State& state) {
  THeadlessHost host;
  auto form = FullGrid(host);
  for (auto _ : state) {
    form->DrawVoltbikeScene(form->FBackBuffer->Canvas());
    benchmark::DoNotOptimize(form->FBackBuffer->Data());
  }
  form->FormDestroy();
}
BENCHMARK(BM_DrawVoltbikeSceneWorst)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace halvek
