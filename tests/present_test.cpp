#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/form.h"
#include "platform/headless/headless_host.h"
#include "platform/surface_bound.h"

namespace halvek {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kStale = 0x123456;

class PresentWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(host);
    form->FormCreate();
  }
  void TearDown() override { form->FormDestroy(); }

  void FillBack(TColor c) {
    TBitmap& b = *form->FBackBuffer;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) b.Canvas().SetPixel(x, y, c);
  }
  // Presents once, dirties the surface, presents again: the second image
  // must not depend on what the surface held.
  void PresentOverStale(int w, int h) {
    host.ResizeClient(w, h);
    form->PresentFrame();
    host.ScribbleSurface(kStale);
    form->PresentFrame();
  }

  THeadlessHost host;
  std::unique_ptr<TForm1> form;
};

struct TRectCase {
  int W, H;
  int Left, Top, Right, Bottom;
};

// Every pixel: back buffer inside the rectangle, black outside it.
TEST_F(PresentWindow, LetterboxRectangleAndBlackBars) {
  const TRectCase cases[] = {
      {1024, 768, 0, 0, 1024, 768},      // one to one
      {1920, 1080, 240, 0, 1680, 1080},  // wide: bars left and right
      {800, 800, 0, 100, 800, 700},      // tall: bars above and below
      {1025, 768, 0, 0, 1024, 768},      // half-pixel margin rounds to even: 0
      {1027, 768, 2, 0, 1026, 768},      // 1.5 rounds to 2, 1025.5 to 1026
      {900, 1200, 0, 262, 900, 938},     // 262.5 and 937.5: one row taller than 675
      {2000, 900, 400, 0, 1600, 900},    // wide at a fractional scale
  };
  FillBack(kWhite);
  for (const TRectCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    PresentOverStale(c.W, c.H);
    ASSERT_EQ(host.PresentedWidth(), c.W);
    ASSERT_EQ(host.PresentedHeight(), c.H);
    EXPECT_EQ(form->FScreenBuffer->Width, c.W);
    EXPECT_EQ(form->FScreenBuffer->Height, c.H);
    int wrong = 0;
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        const bool inside = x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom;
        if (host.PresentedPixel(x, y) != (inside ? kWhite : 0u)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Each back-buffer pixel carries its own coordinates, so the presented image
// shows exactly which source pixel landed where.
// Run on every code path of the stretch.
class PresentMapping : public PresentWindow,
                       public ::testing::WithParamInterface<TForm1::TPresentPath> {
 protected:
  void SetUp() override {
    PresentWindow::SetUp();
    TForm1::PinPresentPath(GetParam());
    TBitmap& b = *form->FBackBuffer;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        b.Canvas().SetPixel(x, y, static_cast<TColor>((y << 10) | x));
  }
  void TearDown() override {
    TForm1::PinPresentPath(TForm1::TPresentPath::Best);
    PresentWindow::TearDown();
  }
  static int SourceX(std::uint32_t c) { return static_cast<int>(c & 0x3FF); }
  static int SourceY(std::uint32_t c) { return static_cast<int>(c >> 10); }

  // Along one axis of the rectangle: starts at source 0, ends at the last
  // source pixel, never goes back, and repeats every source pixel the same
  // number of times give or take one (one uniform scale, no blending).
  static void ExpectUniformAxis(const int* source, int n, int sourceCount, double scale) {
    ASSERT_GT(n, 0);
    EXPECT_EQ(source[0], 0);
    EXPECT_EQ(source[n - 1], sourceCount - 1);
    const int maxStep = scale >= 1 ? 1 : static_cast<int>(1 / scale) + 1;
    const int minRun = static_cast<int>(scale), maxRun = static_cast<int>(scale) + 1;
    int run = 1;
    for (int i = 1; i < n; ++i) {
      const int step = source[i] - source[i - 1];
      ASSERT_GE(step, 0) << "at " << i;
      ASSERT_LE(step, maxStep) << "at " << i;
      if (step == 0) {
        ++run;
        continue;
      }
      if (scale >= 1) {
        ASSERT_GE(run, minRun) << "at " << i;
      }
      ASSERT_LE(run, maxRun) << "at " << i;
      run = 1;
    }
  }
};

TEST_P(PresentMapping, EverySizeShowsTheWholePlayfieldAtOneScale) {
  const TRectCase cases[] = {
      {1024, 768, 0, 0, 1024, 768},   {1920, 1080, 240, 0, 1680, 1080},
      {800, 800, 0, 100, 800, 700},   {1027, 768, 2, 0, 1026, 768},
      {900, 1200, 0, 262, 900, 938},  {2000, 900, 400, 0, 1600, 900},
      {1366, 768, 171, 0, 1195, 768}, {640, 480, 0, 0, 640, 480},
      {2048, 1536, 0, 0, 2048, 1536}, {3840, 2160, 480, 0, 3360, 2160},
      {5461, 4096, 0, 0, 5461, 4096},  // wider than one strip of the composer
  };
  for (const TRectCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    PresentOverStale(c.W, c.H);
    const int w = c.Right - c.Left, h = c.Bottom - c.Top;
    const double scale = std::min(c.W / 1024.0, c.H / 768.0);
    std::vector<int> xs(w), ys(h);
    for (int x = 0; x < w; ++x) xs[x] = SourceX(host.PresentedPixel(c.Left + x, c.Top));
    for (int y = 0; y < h; ++y) ys[y] = SourceY(host.PresentedPixel(c.Left, c.Top + y));
    ExpectUniformAxis(xs.data(), w, 1024, scale);
    ExpectUniformAxis(ys.data(), h, 768, scale);
    // Every pixel is the source pixel of its column and row.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (host.PresentedPixel(c.Left + x, c.Top + y) !=
            static_cast<std::uint32_t>((ys[y] << 10) | xs[x]))
          ++wrong;
    EXPECT_EQ(wrong, 0);
    // The four corners of the playfield are the back buffer's corners.
    EXPECT_EQ(host.PresentedPixel(c.Left, c.Top), 0u);
    EXPECT_EQ(host.PresentedPixel(c.Right - 1, c.Top), 1023u);
    EXPECT_EQ(host.PresentedPixel(c.Left, c.Bottom - 1), 767u << 10);
    EXPECT_EQ(host.PresentedPixel(c.Right - 1, c.Bottom - 1), (767u << 10) | 1023u);
  }
}

TEST_P(PresentMapping, OneToOneIsAnExactCopy) {
  PresentOverStale(1024, 768);
  int wrong = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      if (host.PresentedPixel(x, y) != static_cast<std::uint32_t>((y << 10) | x)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

TEST_P(PresentMapping, ExtremeSizes) {
  host.ResizeClient(1, 1);
  form->PresentFrame();
  EXPECT_EQ(host.PresentedWidth(), 1);
  EXPECT_EQ(host.PresentedHeight(), 1);
  const std::uint32_t only = host.PresentedPixel(0, 0);
  EXPECT_LT(SourceX(only), 1024);
  EXPECT_LT(SourceY(only), 768);

  // 8000 x 8000: scale 7.8125, bars of 1000 rows above and below. Handed
  // over without the extra copy to keep the test's memory down.
  host.CopyOnPresent = false;
  PresentOverStale(8000, 8000);
  EXPECT_EQ(host.PresentedPixel(0, 999), 0u);
  EXPECT_EQ(host.PresentedPixel(7999, 7000), 0u);
  EXPECT_EQ(host.PresentedPixel(0, 1000), 0u << 10);
  EXPECT_EQ(host.PresentedPixel(7999, 1000), 1023u);
  EXPECT_EQ(host.PresentedPixel(0, 6999), 767u << 10);
  EXPECT_EQ(host.PresentedPixel(7999, 6999), (767u << 10) | 1023u);
  std::vector<int> xs(8000);
  for (int x = 0; x < 8000; ++x) xs[x] = SourceX(host.PresentedPixel(x, 4000));
  ExpectUniformAxis(xs.data(), 8000, 1024, 7.8125);
  int staleOrWrong = 0;
  for (int y = 0; y < 8000; y += 7)
    for (int x = 0; x < 8000; ++x) {
      const std::uint32_t p = host.PresentedPixel(x, y);
      if (y < 1000 || y >= 7000 ? p != 0 : SourceX(p) != xs[x]) ++staleOrWrong;
    }
  EXPECT_EQ(staleOrWrong, 0);
}

// Glowing one-pixel lines must stay crisp: a one-pixel checker is never
// blended into a third colour, whatever the scale.
TEST_P(PresentMapping, CheckerStaysUnblended) {
  constexpr TColor kA = 0xFF00FF, kB = 0x00FF00;
  TBitmap& b = *form->FBackBuffer;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) b.Canvas().SetPixel(x, y, ((x + y) & 1) ? kB : kA);
  const TRectCase cases[] = {
      {1920, 1080, 240, 0, 1680, 1080},
      {800, 800, 0, 100, 800, 700},
      {1027, 768, 2, 0, 1026, 768},
      {2048, 1536, 0, 0, 2048, 1536},
  };
  for (const TRectCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    PresentOverStale(c.W, c.H);
    int a = 0, bCount = 0, other = 0;
    for (int y = c.Top; y < c.Bottom; ++y)
      for (int x = c.Left; x < c.Right; ++x) {
        const std::uint32_t p = host.PresentedPixel(x, y);
        if (p == kA)
          ++a;
        else if (p == kB)
          ++bCount;
        else
          ++other;
      }
    EXPECT_EQ(other, 0);
    EXPECT_GT(a, 0);
    EXPECT_GT(bCount, 0);
  }
  // At twice the size every source pixel becomes a 2 x 2 block.
  host.ResizeClient(2048, 1536);
  form->PresentFrame();
  int wrong = 0;
  for (int y = 0; y < 1536; ++y)
    for (int x = 0; x < 2048; ++x)
      if (host.PresentedPixel(x, y) != (((x / 2 + y / 2) & 1) ? kB : kA)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(PresentPaths, PresentMapping,
                         ::testing::Values(TForm1::TPresentPath::Best, TForm1::TPresentPath::Ssse3,
                                           TForm1::TPresentPath::Scalar),
                         [](const auto& info) {
                           switch (info.param) {
                             case TForm1::TPresentPath::Best:
                               return "Best";
                             case TForm1::TPresentPath::Ssse3:
                               return "Ssse3";
                             case TForm1::TPresentPath::Scalar:
                               return "Scalar";
                           }
                           return "Unknown";
                         });

TEST_F(PresentWindow, MinimisedWindowDrawsNothing) {
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 768}, std::pair{1024, 0}, std::pair{-5, 10}}) {
    host.ResizeClient(w, h);
    form->PresentFrame();
    form->FormPaint();
  }
  EXPECT_EQ(host.PresentCount(), 0);
  EXPECT_EQ(host.SurfaceAllocations(), 0);
}

TEST(PresentBound, SidesAndBytes) {
  static_assert(SurfaceSizeSane(16384, 8192));  // 512 MB exactly
  static_assert(!SurfaceSizeSane(16384, 8193));
  static_assert(!SurfaceSizeSane(11586, 11586));  // both sides fit, the bytes do not
  static_assert(SurfaceSizeSane(1, 16384) && !SurfaceSizeSane(1, 16385));
  static_assert(!SurfaceSizeSane(16383, 32767));
  static_assert(!SurfaceSizeSane(32767, 32767));  // the int count would wrap here
}

// Beyond the bound nothing is allocated or shown; back within it, the
// window gets its picture again.
TEST_F(PresentWindow, InsaneSizesDrawNothingUntilSaneAgain) {
  for (auto [w, h] : {std::pair{16385, 1}, std::pair{1, 16385}, std::pair{16384, 8193},
                      std::pair{16383, 32767}, std::pair{32767, 32767}}) {
    host.ResizeClient(w, h);
    form->FormResize();
    form->PresentFrame();
    EXPECT_EQ(host.PresentCount(), 0) << w << " x " << h;
  }
  EXPECT_EQ(host.SurfaceAllocations(), 0);
  host.ResizeClient(16384, 1);
  form->PresentFrame();
  EXPECT_EQ(host.PresentCount(), 1);
  host.ResizeClient(1024, 768);
  form->PresentFrame();
  EXPECT_EQ(host.PresentCount(), 2);
  EXPECT_EQ(host.PresentedWidth(), 1024);
}

TEST_F(PresentWindow, SurfaceReallocatedOnlyWhenTheSizeChanges) {
  form->PresentFrame();
  form->PresentFrame();
  form->FormPaint();
  EXPECT_EQ(host.SurfaceAllocations(), 1);
  EXPECT_EQ(host.PresentCount(), 3);
  host.ResizeClient(800, 600);
  form->FormResize();
  form->PresentFrame();
  EXPECT_EQ(host.SurfaceAllocations(), 2);
  host.ResizeClient(0, 0);  // minimised and restored to the same size
  form->PresentFrame();
  host.ResizeClient(800, 600);
  form->PresentFrame();
  EXPECT_EQ(host.SurfaceAllocations(), 2);
  host.ResizeClient(1024, 768);
  form->PresentFrame();
  EXPECT_EQ(host.SurfaceAllocations(), 3);
  EXPECT_EQ(host.PresentCount(), 7);
}

// Presents after the first send only what changed, in rectangles of the
// playfield's tiles as the stretch places them; what reaches the window is
// the whole frame all the same (the check composes it whole and compares).
TEST_F(PresentWindow, OnlyChangedTilesReachTheWindow) {
  struct TCase {
    int W, H;
    TScreenRect Tile;  // where tile (2, 1) of the back buffer lands
  };
  const TCase cases[] = {
      {1024, 768, {32, 16, 48, 32}},
      {1920, 1080, {285, 22, 307, 45}},  // the pixels whose centres fall on the tile
      {800, 800, {25, 112, 37, 125}},
  };
  form->FPresentCheck = true;
  for (const TCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.W) + "x" + std::to_string(k.H));
    host.ResizeClient(k.W, k.H);
    form->RenderFrame();
    form->PresentFrame();
    EXPECT_TRUE(host.LastPresentWhole());  // a new size

    form->RenderFrame();
    form->PresentFrame();
    EXPECT_FALSE(host.LastPresentWhole());
    EXPECT_TRUE(host.LastPresentRects().empty());  // the same picture: nothing to send

    form->FBackBuffer->Canvas().SetPixel(2 * 16 + 5, 16 + 9, kWhite);
    form->PresentFrame();
    ASSERT_EQ(host.LastPresentRects().size(), 1u);
    const TScreenRect r = host.LastPresentRects()[0];
    EXPECT_EQ(r.Left, k.Tile.Left);
    EXPECT_EQ(r.Top, k.Tile.Top);
    EXPECT_EQ(r.Right, k.Tile.Right);
    EXPECT_EQ(r.Bottom, k.Tile.Bottom);
    EXPECT_EQ(host.Presented(), host.Surface());

    // Gone again: the tile goes back to black.
    form->RenderFrame();
    form->PresentFrame();
    ASSERT_EQ(host.LastPresentRects().size(), 1u);
    EXPECT_EQ(host.Presented(), host.Surface());
  }
  EXPECT_EQ(form->FPresentMismatches, 0);
}

// What tells the present that the window's image is gone: a resize or a
// paint (the window's own events), or a surface the host did not keep.
TEST_F(PresentWindow, WholeWhenTheWindowLostItsImage) {
  form->RenderFrame();
  form->PresentFrame();
  const std::pair<const char*, std::function<void()>> causes[] = {
      {"paint", [&] { form->FormPaint(); }},
      {"resize", [&] { form->FormResize(); }},
      {"stale surface", [&] { PresentOverStale(1024, 768); }},
      {"new back buffer size", [&] {
         form->FBackBuffer->SetSize(1024, 768);
         form->PresentFrame();
       }}};
  for (const auto& [name, cause] : causes) {
    SCOPED_TRACE(name);
    form->PresentFrame();
    ASSERT_FALSE(host.LastPresentWhole());
    cause();
    EXPECT_TRUE(host.LastPresentWhole());
  }
}

// A frame with the whole playfield changed still leaves the bars alone:
// they were blackened with the new size.
TEST_F(PresentWindow, BarsAreNotRedrawnEachFrame) {
  host.ResizeClient(1920, 1080);
  form->PresentFrame();
  FillBack(kWhite);
  form->PresentFrame();
  ASSERT_FALSE(host.LastPresentWhole());
  for (const TScreenRect& r : host.LastPresentRects()) {
    EXPECT_GE(r.Left, 240);
    EXPECT_LE(r.Right, 1680);
  }
  EXPECT_EQ(host.PixelsPresented(), 1920 * 1080 + 1440 * 1080);
}

// The check itself: a surface changed behind the present's back is caught,
// once for each present that finds it so.
TEST_F(PresentWindow, CheckFindsASurfaceThatDiffersFromTheFrame) {
  form->FPresentCheck = true;
  form->PresentFrame();
  form->PresentFrame();
  EXPECT_EQ(form->FPresentMismatches, 0);
  host.TamperSurface(1024 * 300 + 500, 0x00FF00);
  form->PresentFrame();
  form->PresentFrame();
  EXPECT_EQ(form->FPresentMismatches, 2);
  form->FormPaint();  // drawn whole, the surface is right again
  form->PresentFrame();
  EXPECT_EQ(form->FPresentMismatches, 2);
}

TEST_F(PresentWindow, EraseBackgroundPaintsNothing) {
  EXPECT_EQ(form->WMEraseBkgnd(), 1);
  EXPECT_EQ(host.PresentCount(), 0);
}

TEST(PresentLifetime, NothingDrawnWithoutBuffers) {
  THeadlessHost host;
  host.ResizeClient(1024, 768);
  auto form = std::make_unique<TForm1>(host);
  form->PresentFrame();
  form->FormPaint();
  form->FormResize();
  EXPECT_EQ(host.PresentCount(), 0);
  EXPECT_EQ(host.SurfaceAllocations(), 0);

  form->FormCreate();
  form->PresentFrame();
  EXPECT_EQ(host.PresentCount(), 1);
  form->FormDestroy();
  EXPECT_EQ(form->FBackBuffer, nullptr);
  EXPECT_EQ(form->FScreenBuffer, nullptr);
  form->PresentFrame();
  form->FormPaint();
  EXPECT_EQ(host.PresentCount(), 1);
}

// Setting the client size in FormCreate raises a resize before the bitmaps
// exist; it must pass quietly.
TEST(PresentLifetime, ResizeDuringCreateDrawsNothing) {
  THeadlessHost host;
  auto form = std::make_unique<TForm1>(host);
  host.AttachEvents(form.get());
  form->FormCreate();
  EXPECT_EQ(host.PresentCount(), 0);
  host.ResizeClient(640, 480);  // a real resize afterwards presents
  EXPECT_EQ(host.PresentCount(), 1);
  EXPECT_EQ(host.PresentedWidth(), 640);
  form->FormDestroy();
  host.ResizeClient(800, 600);  // and one during tear-down does not
  EXPECT_EQ(host.PresentCount(), 1);
}

}  // namespace
}  // namespace halvek
