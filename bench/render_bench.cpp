/*
 * Times drawing at three scales: a plain black fill, single primitives (glow lines, a line of
 * vector text) and whole hub and title frames. The primitive benchmarks need no form, since those
 * drawing calls are static, and draw into a bitmap of their own. The two menu benchmarks share one
 * set-up and differ only in the stage. Each timed loop hands the pixels to DoNotOptimize and then
 * clobbers memory, so the drawing cannot be dropped as unused.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_support.h"

namespace halvek {
namespace {

// Filling the back buffer with black: the yardstick every frame is measured
// against.
void BM_ClearBackBuffer(benchmark::State& state) {
  TBitmap back(kPlayfieldWidth, kPlayfieldHeight);
  TCanvas& c = back.Canvas();
  for (auto _ : state) {
    c.BrushColor = 0x000000;
    c.FillRect(0, 0, kPlayfieldWidth, kPlayfieldHeight);
    benchmark::DoNotOptimize(back.Data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearBackBuffer)->Unit(benchmark::kMicrosecond);

// A spread of glow lines as the arenas draw them: short and long, level,
// upright and slanted, a few running off the playfield.
void BM_GlowLineWidth2(benchmark::State& state) {
  TBitmap back(kPlayfieldWidth, kPlayfieldHeight);
  TCanvas& c = back.Canvas();
  constexpr int kLines = 64;
  double ends[kLines][4];
  for (int i = 0; i < kLines; ++i) {
    const double angle = 0.37 * i;
    // Lengths stay between 8 and 407 and wrap round: i = 10 gives 378, i = 11 gives 15.
    const double length = 8 + (i * 37) % 400;
    const double x = 80 + (i * 131) % 900, y = 60 + (i * 97) % 700;
    ends[i][0] = x;
    ends[i][1] = y;
    ends[i][2] = x + length * std::cos(angle);
    ends[i][3] = y + length * std::sin(angle);
    // These overrides must follow the slanted end point. They leave only its projection, so i = 1,
    // with length 45, spans about 16 pixels upright.
    if (i % 8 == 0) ends[i][3] = y;  // level
    if (i % 8 == 1) ends[i][2] = x;  // upright
  }
  for (auto _ : state) {
    for (const auto& e : ends) TForm1::GlowLine(c, e[0], e[1], e[2], e[3], 0x0F5A8C, 0x5FEBFF, 2);
    benchmark::DoNotOptimize(back.Data());
    benchmark::ClobberMemory();
  }
  // Counts lines, not passes, so the reported rate is lines per second.
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_GlowLineWidth2)->Unit(benchmark::kMicrosecond);

void BM_DrawVecText(benchmark::State& state) {
  TBitmap back(kPlayfieldWidth, kPlayfieldHeight);
  TCanvas& c = back.Canvas();
  for (auto _ : state) {
    TForm1::DrawVecTextGlowCentered(c, u"ARROWS TO SELECT  -  SPACE TO ENTER", 675, 14, 0x0F5A96,
                                    0x96C8F0);
    benchmark::DoNotOptimize(back.Data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawVecText)->Unit(benchmark::kMicrosecond);

// A menu frame with every spark slot in use.
void RenderMenu(benchmark::State& state, THalvekStage stage) {
  THeadlessHost host;
  auto form = NewBenchGame(host, 7);
  form->FScore = 123450;
  form->FQuadCleared[1] = true;
  form->FSelectedQuad = 2;
  FillSparks(*form, 150, 150, 60, 40, 0xFF5050);
  form->FStage = stage;
  form->FGameTime = 2.1;
  // RenderFrame is const and no tick runs here, so each pass draws the same stage, clock and
  // sparks.
  for (auto _ : state) {
    form->RenderFrame();
    benchmark::DoNotOptimize(form->FBackBuffer->Data());
    benchmark::ClobberMemory();
  }
  // The form's defaulted destructor does not free its buffers, so this call must, after their last
  // use and while the host still exists.
  form->FormDestroy();
}

void BM_RenderFrameHub(benchmark::State& state) {
  RenderMenu(state, stHub);
}
BENCHMARK(BM_RenderFrameHub)->Unit(benchmark::kMicrosecond);

void BM_RenderFrameTitle(benchmark::State& state) {
  RenderMenu(state, stAttract);
}
BENCHMARK(BM_RenderFrameTitle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvek
