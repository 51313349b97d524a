#include <benchmark/benchmark.h>

#include <memory>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

// The busiest tower frame there can be: every bug, shot and spark slot in use.
std::unique_ptr<TForm1> BusyTower(THeadlessHost& host) {
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  form->FRandom.Seed(42);
  form->StartNewGame();
  form->FLevel = 10;
  form->EnterSector(3);
  for (int i = 0; i < kProjCount; ++i) {
    form->SpawnProj(true, 0, 150 + 24.0 * i, 200 + 15.0 * i, -1.0 + 0.07 * i, 580);
  }
  for (int i = 0; i < 12; ++i) {
    form->SpawnExplosion(200 + 55.0 * i, 300 + 20.0 * i, 10, 0xFF6EFF);
  }
  form->UpdateParticles(0.1);  // spread the sparks out a little
  return form;
}

void BM_RenderVyrTower(benchmark::State& state) {
  THeadlessHost host;
  auto form = BusyTower(host);
  for (auto _ : state) {
    form->RenderFrame();
    benchmark::DoNotOptimize(form->FBackBuffer->Data());
  }
  form->FormDestroy();
}
BENCHMARK(BM_RenderVyrTower);

// The arena's own share of that frame.
void BM_DrawVyrTowerScene(benchmark::State& state) {
  THeadlessHost host;
  auto form = BusyTower(host);
  for (auto _ : state) {
    form->DrawVyrTowerScene(form->FBackBuffer->Canvas());
    benchmark::DoNotOptimize(form->FBackBuffer->Data());
  }
  form->FormDestroy();
}
BENCHMARK(BM_DrawVyrTowerScene);

}  // namespace
}  // namespace halvek
