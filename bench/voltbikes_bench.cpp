#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace halvek {
namespace {

// The busiest voltbike frame there can be: every inner cell carries a trail,
// all four heads are up and every spark slot is in use.
std::unique_ptr<TForm1> FullGrid(THeadlessHost& host) {
  auto form = NewBenchGame(host, 42);
  form->FLevel = 3;
  form->EnterSector(0);
  for (int x = 1; x < kVoltbikeCols - 1; ++x)
    for (int y = 1; y < kVoltbikeRows - 1; ++y) form->FVoltbikeGrid[x][y] = 1 + (x + y) % 4;
  FillSparks(*form, 150, 150, 60, 40, 0xFFD73C);
  return form;
}

void BM_RenderVoltbikesWorst(benchmark::State& state) {
  THeadlessHost host;
  TimeRenderFrame(state, *FullGrid(host));
}
BENCHMARK(BM_RenderVoltbikesWorst)->Unit(benchmark::kMicrosecond);

// The arena's own share of that frame.
void BM_DrawVoltbikeSceneWorst(benchmark::State& state) {
  THeadlessHost host;
  TimeScene(state, *FullGrid(host), &TForm1::DrawVoltbikeScene);
}
BENCHMARK(BM_DrawVoltbikeSceneWorst)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvek
