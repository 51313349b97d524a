#include <benchmark/benchmark.h>

#include <memory>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

// The fullest tank frame: the whole maze, six tanks with the heavy one, every
// shell slot and every spark slot in use.
std::unique_ptr<TForm1> FullMaze(THeadlessHost& host) {
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  form->FRandom.Seed(42);
  form->StartNewGame();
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
  for (int i = 0; i < 12; ++i) form->SpawnExplosion(150 + 60.0 * i, 150 + 40.0 * i, 10, 0xFF5050);
  form->UpdateParticles(0.1);  // spread the sparks out a little
  return form;
}

void BM_RenderTanks(benchmark::State& state) {
  THeadlessHost host;
  auto form = FullMaze(host);
  for (auto _ : state) {
    form->RenderFrame();
    benchmark::DoNotOptimize(form->FBackBuffer->Data());
  }
  form->FormDestroy();
}
BENCHMARK(BM_RenderTanks)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The arena's own share of that frame.
void BM_DrawTanksScene(benchmark::State& state) {
  THeadlessHost host;
  auto form = FullMaze(host);
  for (auto _ : state) {
    form->DrawTanksScene(form->FBackBuffer->Canvas());
    benchmark::DoNotOptimize(form->FBackBuffer->Data());
  }
  form->FormDestroy();
}
BENCHMARK(BM_DrawTanksScene)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace halvek
