#include <benchmark/benchmark.h>

#include <numbers>

#include "bench_support.h"

namespace halvek {
namespace {

// The fullest cone frame: all 80 segments up, every shot slot in flight and
// every spark slot in use.
std::unique_ptr<TForm1> FullCone(THeadlessHost& host) {
  auto form = NewBenchGame(host, 42);
  form->EnterSector(1);
  for (TZelRing& ring : form->FZelRings)
    for (bool& present : ring.Segments) present = true;
  for (int i = 0; i < kProjCount; ++i)
    form->SpawnProj(true, 0, 200 + 20.0 * i, 300 + 12.0 * (i % 10), -std::numbers::pi / 2, 680);
  FillSparks(*form, 180, 250, 55, 30, 0x5AF5FF);
  return form;
}

void BM_RenderZelCone(benchmark::State& state) {
  THeadlessHost host;
  TimeRenderFrame(state, *FullCone(host));
}
BENCHMARK(BM_RenderZelCone)->Unit(benchmark::kMicrosecond);

// The arena's own share of that frame.
void BM_DrawZelConeScene(benchmark::State& state) {
  THeadlessHost host;
  TimeScene(state, *FullCone(host), &TForm1::DrawZelConeScene);
}
BENCHMARK(BM_DrawZelConeScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvek
