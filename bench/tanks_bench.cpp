#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace halvek {
namespace {

// The fullest tank frame: the whole maze, six tanks with the heavy one, every
// shell slot and every spark slot in use.
std::unique_ptr<TForm1> FullMaze(THeadlessHost& host) {
  auto form = NewBenchGame(host, 42);
  form->FLevel = 4;
  form->EnterSector(2);
  for (int i = 0; i < 6; ++i) {
    form->FEnemies[i].X = 232 + 112.0 * i;
    form->FEnemies[i].Y = 193 + 104.0 * (i % 5);
  }
  form->FPlayerAngle = 0.7;
  for (int i = 0; i < kProjCount; ++i) {
    form->SpawnProj(i % 3 == 0, 1, 150 + 25.0 * i, 160 + 15.0 * i, 0.2 * i, 300);
  }
  FillSparks(*form, 150, 150, 60, 40, 0xFF5050);
  return form;
}

void BM_RenderTanks(benchmark::State& state) {
  THeadlessHost host;
  TimeRenderFrame(state, *FullMaze(host));
}
BENCHMARK(BM_RenderTanks)->Unit(benchmark::kMicrosecond);

// The arena's own share of that frame.
void BM_DrawTanksScene(benchmark::State& state) {
  THeadlessHost host;
  TimeScene(state, *FullMaze(host), &TForm1::DrawTanksScene);
}
BENCHMARK(BM_DrawTanksScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvek
