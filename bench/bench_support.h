#pragma once
// Set-up the render benchmarks share: a started game on a headless host, a
// full spark pool, and the loops that time a whole frame or one scene.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {

// A created form with a new game started from the seed.
inline std::unique_ptr<TForm1> NewBenchGame(THeadlessHost& host, std::uint64_t seed) {
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  form->FRandom.Seed(seed);
  form->StartNewGame();
  return form;
}

// Every spark slot in use: bursts of ten in a row from (x, y), each a step
// of (dx, dy) on from the last, then spread out a little.
inline void FillSparks(TForm1& form, double x, double y, double dx, double dy, TColor color) {
  for (int i = 0; i < kParticleCount / 10; ++i)
    form.SpawnExplosion(x + dx * i, y + dy * i, 10, color);
  form.UpdateParticles(0.1);
}

// Times the whole frame as the form stands, then closes the form.
inline void TimeRenderFrame(benchmark::State& state, TForm1& form) {
  for (auto _ : state) {
    form.RenderFrame();
    benchmark::DoNotOptimize(form.FBackBuffer->Data());
  }
  form.FormDestroy();
}

// Times one arena's own drawing into the back buffer, then closes the form.
inline void TimeScene(benchmark::State& state, TForm1& form, void (TForm1::*draw)(TCanvas&) const) {
  for (auto _ : state) {
    (form.*draw)(form.FBackBuffer->Canvas());
    benchmark::DoNotOptimize(form.FBackBuffer->Data());
  }
  form.FormDestroy();
}

}  // namespace halvek
