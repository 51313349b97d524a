#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace halvek {
namespace {

// The busiest tower frame there can be: every bug, shot and spark slot in use.
std::unique_ptr<TForm1> BusyTower(THeadlessHost& host) {
  auto form = NewBenchGame(host, 42);
  form->FLevel = 10;
  form->EnterSector(3);
  for (int i = 0; i < kProjCount; ++i) {
    form->SpawnProj(true, 0, 150 + 24.0 * i, 200 + 15.0 * i, -1.0 + 0.07 * i, 580);
  }
  FillSparks(*form, 200, 300, 55, 20, 0xFF6EFF);
  return form;
}

void BM_RenderVyrTower(benchmark::State& state) {
  THeadlessHost host;
  TimeRenderFrame(state, *BusyTower(host));
}
BENCHMARK(BM_RenderVyrTower)->Unit(benchmark::kMicrosecond);

// The arena's own share of that frame.
void BM_DrawVyrTowerScene(benchmark::State& state) {
  THeadlessHost host;
  TimeScene(state, *BusyTower(host), &TForm1::DrawVyrTowerScene);
}
BENCHMARK(BM_DrawVyrTowerScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvek
