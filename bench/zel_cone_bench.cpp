#include <benchmark/benchmark.h>

#include <memory>
#include <numbers>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

// The fullest cone frame: all 80 segments up, every shot slot in flight and
// every spark slot in use.
std::unique_ptr<TForm1> FullCone(THeadlessHost& host) {
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  form->FRandom.Seed(42);
  form->StartNewGame();
  form->EnterSector(1);
  for (TZelRing& ring : form->FZelRings)
    for (bool& present : ring.Segments) present = true;
  for (int i = 0; i < kProjCount; ++i)
    form->SpawnProj(true, 0, 200 + 20.0 * i, 300 + 12.0 * (i % 10), -std::numbers::pi / 2, 680);
  for (int i = 0; i < 12; ++i) form->SpawnExplosion(180 + 55.0 * i, 250 + 30.0 * i, 10, 0x5AF5FF);
  form->UpdateParticles(0.1);  // spread the sparks out a little
  return form;
}

void BM_RenderZelCone(benchmark::State& state) {
  THeadlessHost host;
  auto form = FullCone(host);
  for (auto _ : state) {
    form->RenderFrame();
    benchmark::DoNotOptimize(form->FBackBuffer->Data());
  }
  form->FormDestroy();
}
BENCHMARK(BM_RenderZelCone)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The arena's own share of that frame.
void BM_DrawZelConeScene(benchmark::State& state) {
  THeadlessHost host;
  auto form = FullCone(host);
  for (auto _ : state) {
    form->DrawZelConeScene(form->FBackBuffer->Canvas());
    benchmark::DoNotOptimize(form->FBackBuffer->Data());
  }
  form->FormDestroy();
}
BENCHMARK(BM_DrawZelConeScene)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace halvek
