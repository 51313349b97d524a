#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/bitmap.h"

namespace halvek {
namespace {

constexpr TColor kInk = 0x12AB34;

using TPixelSet = std::set<std::pair<int, int>>;

TPixelSet SetPixels(const TBitmap& b) {
  TPixelSet s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != 0) s.insert({x, y});
  return s;
}

TPixelSet Line(int w, int h, int width, int x0, int y0, int x1, int y1) {
  TBitmap b(w, h);
  TCanvas& c = b.Canvas();
  c.PenColor = kInk;
  c.PenWidth = width;
  c.MoveTo(x0, y0);
  c.LineTo(x1, y1);
  return SetPixels(b);
}

// Rows covered in column x, or columns covered in row y.
std::set<int> Column(const TPixelSet& s, int x) {
  std::set<int> rows;
  for (auto [px, py] : s)
    if (px == x) rows.insert(py);
  return rows;
}
std::set<int> Row(const TPixelSet& s, int y) {
  std::set<int> cols;
  for (auto [px, py] : s)
    if (py == y) cols.insert(px);
  return cols;
}
std::set<int> Range(int lo, int hi) {
  std::set<int> r;
  for (int i = lo; i <= hi; ++i) r.insert(i);
  return r;
}

TEST(HalvekCanvas, FillRectCoversLeftAndTopButNotRightAndBottom) {
  TBitmap b(20, 10);
  b.Canvas().BrushColor = kInk;
  b.Canvas().FillRect(3, 2, 7, 5);
  TPixelSet expected;
  for (int y = 2; y < 5; ++y)
    for (int x = 3; x < 7; ++x) expected.insert({x, y});
  EXPECT_EQ(SetPixels(b), expected);
  EXPECT_EQ(b.Pixel(3, 2), kInk);
}

// Runs are written with wide stores; none may touch a byte past its ends.
TEST(HalvekCanvas, FilledRunsOfEveryLengthStayInside) {
  for (int n = 1; n <= 120; ++n) {
    TBitmap b(130, 3);
    b.Canvas().BrushColor = kInk;
    b.Canvas().FillRect(5, 1, 5 + n, 2);
    for (int x = 0; x < 130; ++x) {
      EXPECT_EQ(b.Pixel(x, 1), x >= 5 && x < 5 + n ? kInk : 0u) << n << ": " << x;
      EXPECT_EQ(b.Pixel(x, 0), 0u);
      EXPECT_EQ(b.Pixel(x, 2), 0u);
    }
  }
}

TEST(HalvekCanvas, FillRectClipsAnyRectangle) {
  struct TCase {
    int L, T, R, B;
    std::size_t Count;
  };
  const TCase cases[] = {
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 20 * 10},  // whole bitmap, nothing beyond
      {-5, -5, 2, 3, 2 * 3},
      {18, 8, 40, 40, 2 * 2},
      {20, 0, 30, 10, 0},  // just right of the bitmap
      {5, 5, 5, 9, 0},     // empty
      {7, 7, 3, 3, 0},     // inverted
  };
  for (const TCase& k : cases) {
    TBitmap b(20, 10);
    b.Canvas().BrushColor = kInk;
    b.Canvas().FillRect(k.L, k.T, k.R, k.B);
    EXPECT_EQ(SetPixels(b).size(), k.Count) << k.L << "," << k.T << "," << k.R << "," << k.B;
  }
}

TEST(HalvekCanvas, PixelsOutsideAreIgnoredAndReadAsBlack) {
  TBitmap b(4, 3);
  TCanvas& c = b.Canvas();
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {INT_MIN, INT_MAX}})
    c.SetPixel(x, y, kInk);
  EXPECT_TRUE(SetPixels(b).empty());
  c.SetPixel(3, 2, kInk);
  EXPECT_EQ(c.GetPixel(3, 2), kInk);
  EXPECT_EQ(c.GetPixel(4, 2), 0u);
  // Bytes are B, G, R.
  EXPECT_EQ(b.Row(2)[9], 0x34);
  EXPECT_EQ(b.Row(2)[11], 0x12);
}

TEST(HalvekCanvas, LineToMovesThePenPoint) {
  TBitmap b(10, 10);
  TCanvas& c = b.Canvas();
  c.PenColor = kInk;
  for (int width : {1, 3}) {
    c.PenWidth = width;
    c.MoveTo(1, 1);
    c.LineTo(6, 2);
    EXPECT_EQ(c.PenX(), 6);
    EXPECT_EQ(c.PenY(), 2);
  }
}

// Bresenham's line: both ends, one pixel per step of the longer axis, each
// within half a pixel of the true line, and the same pixels either way round.
TEST(HalvekCanvas, ThinLinesAreBresenhamLines) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(0, 39);
  for (int n = 0; n < 400; ++n) {
    const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    SCOPED_TRACE(testing::Message() << x0 << "," << y0 << " -> " << x1 << "," << y1);
    const TPixelSet s = Line(40, 40, 1, x0, y0, x1, y1);
    EXPECT_TRUE(s.count({x0, y0}));
    EXPECT_TRUE(s.count({x1, y1}));
    EXPECT_EQ(s, Line(40, 40, 1, x1, y1, x0, y0));
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    ASSERT_EQ(s.size(), static_cast<std::size_t>(steps + 1));
    for (auto [x, y] : s) {
      if (steps == 0) continue;
      const double major = xMajor ? x - x0 : y - y0;
      const double minor = xMajor ? y - y0 : x - x0;
      const double slope = xMajor ? double(y1 - y0) / (x1 - x0) : double(x1 - x0) / (y1 - y0);
      EXPECT_LE(std::abs(minor - slope * major), 0.5) << x << "," << y;
    }
  }
}

TEST(HalvekCanvas, WidthOneOrLessIsTheThinLine) {
  for (int width : {0, -3})
    EXPECT_EQ(Line(20, 20, width, 2, 3, 17, 11), Line(20, 20, 1, 2, 3, 17, 11));
}

// Clipping must not move a single visible pixel: drawing into a small bitmap
// gives exactly the crop of the same line drawn into a big one.
TEST(HalvekCanvas, ClippedLinesMatchTheUnclippedOnes) {
  constexpr int kW = 32, kH = 24, kMargin = 120;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coord(-kMargin + 10, kW + kMargin - 10);
  for (int n = 0; n < 300; ++n) {
    const int width = 1 + n % 6;
    const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    SCOPED_TRACE(testing::Message()
                 << "width " << width << ": " << x0 << "," << y0 << " -> " << x1 << "," << y1);
    const TPixelSet small = Line(kW, kH, width, x0, y0, x1, y1);
    const TPixelSet big = Line(kW + 2 * kMargin, kH + 2 * kMargin, width, x0 + kMargin,
                               y0 + kMargin, x1 + kMargin, y1 + kMargin);
    TPixelSet crop;
    for (auto [x, y] : big)
      if (x >= kMargin && x < kMargin + kW && y >= kMargin && y < kMargin + kH)
        crop.insert({x - kMargin, y - kMargin});
    EXPECT_EQ(small, crop);
  }
}

TEST(HalvekCanvas, FarOffEndPointsAreSafe) {
  constexpr int kW = 30, kH = 20;
  // Diagonals through the bitmap with ends far beyond it.
  TPixelSet diagonal;
  for (int i = 0; i < kH; ++i) diagonal.insert({i, i});
  EXPECT_EQ(Line(kW, kH, 1, -1000000000, -1000000000, 1000000000, 1000000000), diagonal);
  EXPECT_EQ(Line(kW, kH, 1, INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1), diagonal);

  for (int width : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(width);
    // A full-width horizontal line covers exactly `width` rows.
    const TPixelSet s = Line(kW, kH, width, INT_MIN, 10, INT_MAX, 10);
    EXPECT_EQ(s.size(), static_cast<std::size_t>(kW * width));
    EXPECT_EQ(Row(s, 10).size(), static_cast<std::size_t>(kW));
    // Lines that stay outside draw nothing.
    EXPECT_TRUE(Line(kW, kH, width, INT_MIN, -50, INT_MAX, -50).empty());
    EXPECT_TRUE(Line(kW, kH, width, INT_MAX, INT_MIN, INT_MAX, INT_MAX).empty());
    EXPECT_TRUE(Line(kW, kH, width, -2000000000, 5, -2000000000, 5).empty());
  }
  // A wide diagonal from far away is the band around the infinite line.
  const TPixelSet band = Line(kW, kH, 3, -2000000000, -2000000000, 2000000000, 2000000000);
  TPixelSet expected;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (std::abs(x - y) / std::sqrt(2.0) <= 1.5) expected.insert({x, y});
  EXPECT_EQ(band, expected);
}

// Distance from point P to segment AB.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Wide pens: every pixel whose centre lies within width/2 of the segment,
// and no other. Even widths sit on pixel corners, half a pixel up and left.
TEST(HalvekCanvas, WideLinesCoverTheRoundEndedStroke) {
  constexpr int kW = 48, kH = 40;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coord(-6, 50);
  for (int n = 0; n < 600; ++n) {
    const int width = 2 + n % 7;
    int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    if (n % 10 == 0) x1 = x0;           // vertical
    if (n % 10 == 1) y1 = y0;           // horizontal
    if (n % 10 == 2) x1 = x0, y1 = y0;  // a dot
    SCOPED_TRACE(testing::Message()
                 << "width " << width << ": " << x0 << "," << y0 << " -> " << x1 << "," << y1);
    const TPixelSet s = Line(kW, kH, width, x0, y0, x1, y1);
    const double shift = width % 2 == 0 ? -0.5 : 0;
    const double r = width / 2.0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const double d = SegmentDistance(x, y, x0 + shift, y0 + shift, x1 + shift, y1 + shift);
        if (d < r - 1e-6) {
          EXPECT_TRUE(s.count({x, y})) << x << "," << y;
        } else if (d > r + 1e-6) {
          EXPECT_FALSE(s.count({x, y})) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(s, Line(kW, kH, width, x1, y1, x0, y0));
  }
}

TEST(HalvekCanvas, WideLineThicknessAndRoundEnds) {
  // Width 2 is exactly two rows (or columns), whichever way it is drawn.
  const TPixelSet h2 = Line(40, 20, 2, 5, 10, 30, 10);
  EXPECT_EQ(Column(h2, 15), (std::set<int>{9, 10}));
  EXPECT_EQ(Row(h2, 10), Range(4, 30));
  EXPECT_EQ(Row(h2, 11), std::set<int>{});
  const TPixelSet v2 = Line(20, 40, 2, 10, 30, 10, 5);
  EXPECT_EQ(Row(v2, 15), (std::set<int>{9, 10}));
  EXPECT_EQ(Column(Line(40, 20, 4, 5, 10, 30, 10), 15), Range(8, 11));

  // Width 5 from (10, 10) to (20, 10): the ends are rounded off.
  const TPixelSet w5 = Line(40, 20, 5, 10, 10, 20, 10);
  EXPECT_EQ(Row(w5, 10), Range(8, 22));
  EXPECT_EQ(Row(w5, 9), Range(8, 22));
  EXPECT_EQ(Row(w5, 11), Range(8, 22));
  EXPECT_EQ(Row(w5, 8), Range(9, 21));
  EXPECT_EQ(Row(w5, 12), Range(9, 21));
  EXPECT_EQ(Row(w5, 7), std::set<int>{});
  // A width-5 dot is a 5x5 square without its corners.
  EXPECT_EQ(Line(20, 20, 5, 10, 10, 10, 10).size(), 21u);
}

// The tile records: a tile whose pixels changed must have a new hash, or a
// present would skip it. Each operation is drawn over a busy picture, and
// every tile is held against its pixels before and after.
TEST(HalvekCanvasTiles, EveryTileAnOperationChangesGetsANewHash) {
  struct TCase {
    const char* Name;
    std::function<void(TCanvas&)> Draw;
    int MaxTiles;  // hashes that may change: the box, not the whole bitmap
  };
  auto line = [](int width, int x0, int y0, int x1, int y1) {
    return [=](TCanvas& c) {
      c.PenColor = kInk;
      c.PenWidth = width;
      c.MoveTo(x0, y0);
      c.LineTo(x1, y1);
    };
  };
  const TCase cases[] = {
      {"pixel", [](TCanvas& c) { c.SetPixel(17, 33, kInk); }, 1},
      {"pixel on a tile corner", [](TCanvas& c) { c.SetPixel(15, 15, kInk); }, 1},
      {"pixel outside", [](TCanvas& c) { c.SetPixel(-1, 5, kInk); }, 0},
      {"rectangle",
       [](TCanvas& c) {
         c.BrushColor = kInk;
         c.FillRect(10, 10, 40, 20);
       },
       6},
      {"thin level line", line(1, 0, 40, 31, 40), 2},
      {"thin slanted line", line(1, 3, 3, 60, 44), 12},
      {"width 2 on a tile edge", line(2, 16, 16, 16, 40), 6},
      {"width 5 dot", line(5, 31, 31, 31, 31), 4},
      {"width 5 slanted", line(5, 100, 100, 140, 130), 16},
      {"width 3 running off the bitmap", line(3, -50, 90, 60, -40), 64},
      {"line far outside", line(4, -500, -500, -400, -450), 0},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TBitmap bitmap(160, 120);
    const TBitmap& b = bitmap;  // reading through Data() must not lose the records
    TCanvas& c = bitmap.Canvas();
    for (int i = 0; i < 40; ++i) c.SetPixel((i * 37) % 160, (i * 53) % 120, 0x00FF00 + i);
    std::vector<std::uint8_t> before(b.Data(), b.Data() + b.SizeBytes());
    const std::vector<std::uint64_t> hashes(b.TileHashes(),
                                            b.TileHashes() + b.TileColumns() * b.TileRows());
    k.Draw(c);
    int changed = 0;
    for (int ty = 0; ty < b.TileRows(); ++ty)
      for (int tx = 0; tx < b.TileColumns(); ++tx) {
        const int i = ty * b.TileColumns() + tx;
        changed += b.TileHashes()[i] != hashes[i];
        bool pixelsChanged = false;
        for (int y = ty * 16; y < std::min(ty * 16 + 16, b.Height()); ++y) {
          const std::size_t row = static_cast<std::size_t>(y) * b.Width() * 3;
          pixelsChanged = pixelsChanged || std::memcmp(b.Data() + row + tx * 48,
                                                       before.data() + row + tx * 48, 48) != 0;
        }
        if (pixelsChanged) {
          EXPECT_NE(b.TileHashes()[i], hashes[i]) << "tile " << tx << "," << ty;
        }
      }
    EXPECT_LE(changed, k.MaxTiles);
    EXPECT_FALSE(b.Untracked());
  }
}

// The records say what the tile holds, not what happened to it: the same
// drawing after a clear gives the same hashes, and so does a tile drawn and
// cleared again.
TEST(HalvekCanvasTiles, SamePictureSameHashes) {
  TBitmap b(64, 48);
  TCanvas& c = b.Canvas();
  auto draw = [&](int x) {
    c.BrushColor = 0;
    c.FillRect(0, 0, 64, 48);
    c.PenColor = kInk;
    c.PenWidth = 2;
    c.MoveTo(x, 5);
    c.LineTo(x, 40);
    return std::vector<std::uint64_t>(b.TileHashes(), b.TileHashes() + 12);
  };
  const std::vector<std::uint64_t> blank(b.TileHashes(), b.TileHashes() + 12);
  const auto first = draw(20), again = draw(20), moved = draw(40);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, moved);
  EXPECT_EQ(first[0], blank[0]);  // column 0 never drawn
  c.FillRect(0, 0, 64, 48);
  EXPECT_EQ(std::vector<std::uint64_t>(b.TileHashes(), b.TileHashes() + 12), blank);
}

// A whole fill repaints only the tiles drawn since the last one, and
// everything when that is not known: another colour, or pixels written
// past the canvas. Each time the bitmap ends up all one colour.
TEST(HalvekCanvasTiles, WholeFillLeavesNothingBehind) {
  struct TCase {
    const char* Name;
    std::function<void(TBitmap&)> Between;
    TColor Fill;
  };
  const TCase cases[] = {
      {"drawn tiles", [](TBitmap& b) { b.Canvas().SetPixel(70, 50, kInk); }, 0},
      {"another colour", [](TBitmap&) {}, 0x203040},
      {"written past the canvas", [](TBitmap& b) { b.Row(90)[3 * 150] = 0xFF; }, 0},
      {"written through Data", [](TBitmap& b) { b.Data()[5] = 0x7F; }, 0},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TBitmap b(160, 100);
    TCanvas& c = b.Canvas();
    c.PenColor = kInk;
    c.PenWidth = 3;
    c.MoveTo(5, 5);
    c.LineTo(150, 95);
    c.BrushColor = 0;
    c.FillRect(0, 0, 160, 100);
    k.Between(b);
    c.BrushColor = k.Fill;
    c.FillRect(-10, -10, 500, 500);
    EXPECT_FALSE(b.Untracked());
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 160; ++x) wrong += b.Pixel(x, y) != k.Fill;
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace halvek
