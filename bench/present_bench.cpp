// Cost of showing one frame, against a plain copy of a 1920x1080 32-bit frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

// A presented form at the benchmark's client size, its back buffer full of
// something other than black, so no fast path hides in the numbers.
std::unique_ptr<TForm1> PresentedForm(THeadlessHost& host, const benchmark::State& state) {
  // A real window surface is shown without another copy on our side.
  host.CopyOnPresent = false;
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  host.ResizeClient(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  TBitmap& back = *form->FBackBuffer;
  for (int y = 0; y < back.Height(); ++y)
    for (int x = 0; x < back.Width(); ++x)
      back.Canvas().SetPixel(x, y, static_cast<TColor>((x * 2654435761u) ^ (y * 40503u)));
  form->PresentFrame();
  return form;
}

// The whole client area, as after a resize or an exposure.
void BM_PresentFrame(benchmark::State& state) {
  THeadlessHost host;
  auto form = PresentedForm(host, state);
  for (auto _ : state) {
    form->FPresentWhole = true;
    form->PresentFrame();
    benchmark::DoNotOptimize(host.Presented().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1) * 4);
  form->FormDestroy();
}
BENCHMARK(BM_PresentFrame)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

// A frame that looks like the last one: nothing to compose, nothing sent.
void BM_PresentUnchangedFrame(benchmark::State& state) {
  THeadlessHost host;
  auto form = PresentedForm(host, state);
  for (auto _ : state) {
    form->PresentFrame();
    benchmark::DoNotOptimize(host.Presented().data());
    benchmark::ClobberMemory();
  }
  if (host.PixelsPresented() != state.range(0) * state.range(1))
    state.SkipWithError("an unchanged frame sent pixels");
  form->FormDestroy();
}
BENCHMARK(BM_PresentUnchangedFrame)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame1920x1080x4(benchmark::State& state) {
  const std::size_t bytes = std::size_t{1920} * 1080 * 4;
  std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyFrame1920x1080x4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvek
