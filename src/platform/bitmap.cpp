#include "platform/bitmap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace halvek {

namespace {

__extension__ typedef __int128 TInt128;

static_assert(std::endian::native == std::endian::little, "pixels are stored as B, G, R");

inline void Store32(std::uint8_t* p, std::uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline void Store64(std::uint8_t* p, std::uint64_t v) {
  std::memcpy(p, &v, 8);
}

// One colour as the register words runs of pixels are written with. Any
// 8 bytes of a run are one of three words, chosen by their offset mod 3.
struct TPattern {
  explicit TPattern(TColor c) {
    const std::uint64_t v = c & 0xFFFFFF;       // B, G, R in memory order
    W0 = v | v << 24 | v << 48;                 // offset 0 mod 3: B G R B G R B G
    W1 = v >> 16 | v << 8 | v << 32 | v << 56;  // 2 mod 3: R B G ...
    W2 = v >> 8 | v << 16 | v << 40;            // 1 mod 3: G R B ...
  }
  std::uint64_t W0, W1, W2;
};

// Writes n pixels from p with wide, possibly overlapping stores and never a
// byte beyond the run. The pattern comes by value: byte stores may alias any
// memory, so words read through a reference would be reloaded after each.
inline void FillRow(std::uint8_t* p, int n, const TPattern t) {
  if (n >= 3) {
    const std::size_t bytes = static_cast<std::size_t>(n) * 3;
    std::size_t i = 0;
    for (; i + 24 <= bytes; i += 24) {
      Store64(p + i, t.W0);
      Store64(p + i + 8, t.W1);
      Store64(p + i + 16, t.W2);
    }
    if (i + 8 <= bytes) {
      Store64(p + i, t.W0);
      i += 8;
      if (i + 8 <= bytes) {
        Store64(p + i, t.W1);
        i += 8;
      }
    }
    // bytes - 8 is 1 mod 3.
    if (i < bytes) Store64(p + bytes - 8, t.W2);
  } else if (n == 2) {
    Store32(p, static_cast<std::uint32_t>(t.W0));
    Store32(p + 2, static_cast<std::uint32_t>(t.W1));
  } else if (n == 1) {
    const auto bg = static_cast<std::uint16_t>(t.W0);
    std::memcpy(p, &bg, 2);
    p[2] = static_cast<std::uint8_t>(t.W0 >> 16);
  }
}

inline void PutPixel(std::uint8_t* p, TColor c) {
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
}

// Liang-Barsky: trims the segment to the rectangle; false when nothing is left.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double xmin, double ymin,
                 double xmax, double ymax) {
  const double dx = bx - ax, dy = by - ay;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - xmin, xmax - ax, ay - ymin, ymax - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const double sx = ax, sy = ay;
  if (t1 < 1) {
    bx = sx + t1 * dx;
    by = sy + t1 * dy;
  }
  if (t0 > 0) {
    ax = sx + t0 * dx;
    ay = sy + t0 * dy;
  }
  return true;
}

// The finaliser of splitmix64: every input bit reaches every output bit.
inline std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline std::uint64_t Pair(int a, int b) {
  return static_cast<std::uint32_t>(a) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(b))
                                             << 32;
}

enum TOperation : std::uint64_t { opPixel = 1, opFill, opLine };

// Everything that decides the pixels an operation sets. The three words are
// spread by independent multiplies, so they cost one mix, not three.
inline std::uint64_t Operation(TOperation op, int a, int b, int c, int d, TColor color, int width) {
  const std::uint64_t what = op | static_cast<std::uint64_t>(color & 0xFFFFFF) << 8 |
                             static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32;
  return Mix(what * 0x9E3779B97F4A7C15ull ^ Pair(a, b) * 0xC2B2AE3D27D4EB4Full ^
             Pair(c, d) * 0x165667B19E3779F9ull);
}

inline std::uint64_t FilledTile(TColor c) {
  return Mix(0x7E11ED0000000000ull | (c & 0xFFFFFF));
}

std::atomic<std::uint64_t> gBitmapSerial{0};

}  // namespace

void TBitmap::SetSize(int width, int height) {
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  FPixels.assign(static_cast<std::size_t>(FWidth) * FHeight * 3, 0);
  FTileColumns = (FWidth + kTileSize - 1) >> kTileShift;
  FTileRows = (FHeight + kTileSize - 1) >> kTileShift;
  FDrawnWords = (FTileColumns + 63) / 64;
  FTileHash.assign(static_cast<std::size_t>(FTileColumns) * FTileRows, 0);
  FDrawn.assign(static_cast<std::size_t>(FDrawnWords) * FTileRows, 0);
  ResetTiles(0);
  FSerial = ++gBitmapSerial;
}

void TBitmap::ResetTiles(TColor c) {
  std::fill(FTileHash.begin(), FTileHash.end(), FilledTile(c));
  std::fill(FDrawn.begin(), FDrawn.end(), 0);
  FFillColor = c;
  FUntracked = false;
}

void TBitmap::Damage(int left, int top, int right, int bottom, std::uint64_t what) {
  const int tx0 = left >> kTileShift, tx1 = (right - 1) >> kTileShift;
  const int ty0 = top >> kTileShift, ty1 = (bottom - 1) >> kTileShift;
  for (int ty = ty0; ty <= ty1; ++ty) {
    std::uint64_t* hash = FTileHash.data() + static_cast<std::size_t>(ty) * FTileColumns;
    std::uint64_t* drawn = FDrawn.data() + static_cast<std::size_t>(ty) * FDrawnWords;
    // One multiply a tile: what is well mixed already, and an odd factor
    // keeps different records different.
    for (int tx = tx0; tx <= tx1; ++tx) {
      hash[tx] = (hash[tx] ^ what) * 0xD6E8FEB86659FD93ull;
      drawn[tx >> 6] |= std::uint64_t{1} << (tx & 63);
    }
  }
}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
  const std::uint8_t* p = Row(y) + x * 3;
  return Rgb(p[2], p[1], p[0]);
}

TColor TCanvas::GetPixel(int x, int y) const {
  return FOwner.Pixel(x, y);
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= FOwner.Width() || y >= FOwner.Height()) return;
  PutPixel(FOwner.PixelRow(y) + x * 3, c);
  FOwner.Damage(x, y, x + 1, y + 1, Operation(opPixel, x, y, 0, 0, c, 0));
}

void TCanvas::FillRect(int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, FOwner.Width());
  bottom = std::min(bottom, FOwner.Height());
  if (left >= right || top >= bottom) return;
  if (left == 0 && top == 0 && right == FOwner.Width() && bottom == FOwner.Height()) {
    FillWhole(BrushColor);
    return;
  }
  FillSpan(left, top, right, bottom, BrushColor);
  FOwner.Damage(left, top, right, bottom,
                Operation(opFill, left, top, right, bottom, BrushColor, 0));
}

void TCanvas::FillWhole(TColor c) {
  TBitmap& b = FOwner;
  if (b.FUntracked || c != b.FFillColor) {
    FillSpan(0, 0, b.Width(), b.Height(), c);
  } else {
    // Runs of drawn tiles along each tile row, one span each.
    const int size = TBitmap::kTileSize;
    for (int ty = 0; ty < b.FTileRows; ++ty) {
      const std::uint64_t* drawn = b.FDrawn.data() + static_cast<std::size_t>(ty) * b.FDrawnWords;
      int tx = 0;
      while (tx < b.FTileColumns) {
        if (!(drawn[tx >> 6] >> (tx & 63) & 1)) {
          ++tx;
          continue;
        }
        const int from = tx;
        while (tx < b.FTileColumns && (drawn[tx >> 6] >> (tx & 63) & 1)) ++tx;
        FillSpan(from * size, ty * size, std::min(tx * size, b.Width()),
                 std::min((ty + 1) * size, b.Height()), c);
      }
    }
  }
  b.ResetTiles(c);
}

// The pixels only; the rectangle is already clipped and not empty.
void TCanvas::FillSpan(int left, int top, int right, int bottom, TColor c) {
  const int w = FOwner.Width();
  const int count = right - left;
  const std::size_t bytes = static_cast<std::size_t>(count) * 3;
  const std::size_t rows = static_cast<std::size_t>(bottom - top);
  if (left == 0 && right == w && BlueOf(c) == GreenOf(c) && GreenOf(c) == RedOf(c)) {
    std::memset(FOwner.PixelRow(top), BlueOf(c), bytes * rows);  // rows are contiguous
    return;
  }
  const TPattern pat(c);
  std::uint8_t* first = FOwner.PixelRow(top) + left * 3;
  const std::size_t pitch = static_cast<std::size_t>(w) * 3;
  if (bytes < 256) {
    for (std::size_t y = 0; y < rows; ++y) FillRow(first + y * pitch, count, pat);
    return;
  }
  FillRow(first, count, pat);
  for (std::size_t y = 1; y < rows; ++y) std::memcpy(first + y * pitch, first, bytes);
}

void TCanvas::LineTo(int x, int y) {
  // The box holds every pixel the pen can reach, with a pixel to spare for
  // the round ends of a wide pen.
  const std::int64_t pad = PenWidth <= 1 ? 0 : PenWidth / 2 + 2;
  const std::int64_t left = std::max<std::int64_t>(std::min(FPenX, x) - pad, 0);
  const std::int64_t right =
      std::min<std::int64_t>(std::int64_t{std::max(FPenX, x)} + pad + 1, FOwner.Width());
  const std::int64_t top = std::max<std::int64_t>(std::min(FPenY, y) - pad, 0);
  const std::int64_t bottom =
      std::min<std::int64_t>(std::int64_t{std::max(FPenY, y)} + pad + 1, FOwner.Height());
  if (left < right && top < bottom) {
    if (PenWidth <= 1)
      ThinLine(FPenX, FPenY, x, y);
    else
      WideLine(FPenX, FPenY, x, y);
    FOwner.Damage(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                  static_cast<int>(bottom),
                  Operation(opLine, FPenX, FPenY, x, y, PenColor, std::max(PenWidth, 1)));
  }
  FPenX = x;
  FPenY = y;
}

namespace {

// Minor offset of Bresenham step t: floor((2·t·adm + dma) / (2·dma)).
// The first step whose offset reaches k >= 1 (needs adm > 0).
std::int64_t FirstStepReaching(std::int64_t k, std::int64_t dma, std::int64_t adm) {
  const TInt128 num = TInt128{2 * k - 1} * dma;
  const TInt128 den = TInt128{2} * adm;
  return static_cast<std::int64_t>((num + den - 1) / den);
}

}  // namespace

// Bresenham with both ends set, walked towards +major so that a line and its
// reverse set the same pixels. The steps that land inside the bitmap are
// worked out up front (in 128 bits, so any int coordinates work); the walk
// itself then needs no bounds tests.
void TCanvas::ThinLine(int x0, int y0, int x1, int y1) {
  const int w = FOwner.Width(), h = FOwner.Height();
  if (w == 0 || h == 0) return;
  std::int64_t dx = std::int64_t{x1} - x0, dy = std::int64_t{y1} - y0;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  if ((xMajor && dx < 0) || (!xMajor && dy < 0)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dx = -dx;
    dy = -dy;
  }
  const std::int64_t ma0 = xMajor ? x0 : y0, mi0 = xMajor ? y0 : x0;
  const std::int64_t dma = xMajor ? dx : dy, dmi = xMajor ? dy : dx;
  const std::int64_t majorLimit = xMajor ? w : h, minorLimit = xMajor ? h : w;
  if (dma == 0) {
    SetPixel(x0, y0, PenColor);
    return;
  }
  const int step = dmi < 0 ? -1 : 1;
  const std::int64_t adm = dmi < 0 ? -dmi : dmi;

  std::int64_t tLo = std::max<std::int64_t>(0, -ma0);
  std::int64_t tHi = std::min<std::int64_t>(dma, majorLimit - 1 - ma0);
  // Offsets m (0..adm, rising with t) that keep the minor axis inside.
  const std::int64_t k1 = step > 0 ? -mi0 : mi0 - (minorLimit - 1);
  const std::int64_t k2 = step > 0 ? minorLimit - 1 - mi0 : mi0;
  if (k2 < 0 || k1 > adm) return;
  if (k1 > 0) tLo = std::max(tLo, FirstStepReaching(k1, dma, adm));
  if (k2 < adm) tHi = std::min(tHi, FirstStepReaching(k2 + 1, dma, adm) - 1);
  if (tLo > tHi) return;

  const std::int64_t den = 2 * dma;
  const TInt128 num = TInt128{2} * tLo * adm + dma;
  const std::int64_t m = static_cast<std::int64_t>(num / den);
  std::int64_t rem = static_cast<std::int64_t>(num % den);
  const std::int64_t inc = 2 * adm;

  const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(w) * 3;
  const std::int64_t major = ma0 + tLo, minor = mi0 + step * m;
  std::ptrdiff_t at = xMajor ? minor * pitch + major * 3 : major * pitch + minor * 3;
  const std::ptrdiff_t majorStep = xMajor ? 3 : pitch;
  const std::ptrdiff_t minorStep = (xMajor ? pitch : 3) * step;
  std::uint8_t* base = FOwner.PixelRow(0);
  const TPattern pat(PenColor);
  std::int64_t count = tHi - tLo + 1;
  if (adm == 0 && xMajor) {
    FillRow(base + at, static_cast<int>(count), pat);
    return;
  }
  const std::uint8_t red = RedOf(PenColor);
  const auto blueGreen = static_cast<std::uint16_t>(pat.W0);
  for (;;) {
    std::memcpy(base + at, &blueGreen, 2);
    base[at + 2] = red;
    if (--count == 0) break;
    at += majorStep;
    rem += inc;
    if (rem >= den) {
      rem -= den;
      at += minorStep;
    }
  }
}

// A pixel is covered when its centre lies within PenWidth/2 of the segment:
// a capsule. Even widths put the segment on pixel corners (half a pixel up
// and left), so width 2 covers exactly two rows. Each row's span is solved
// analytically: the capsule is convex, so the row meets it in one interval,
// the union of what the two end discs and the band between them give.
void TCanvas::WideLine(int x0, int y0, int x1, int y1) {
  const int w = FOwner.Width(), h = FOwner.Height();
  if (w == 0 || h == 0) return;
  // Draw the same pixels whichever way round the line is given.
  if (y0 > y1 || (y0 == y1 && x0 > x1)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const double r = PenWidth * 0.5;
  const double shift = (PenWidth % 2 == 0) ? -0.5 : 0.0;
  double ax = x0 + shift, ay = y0 + shift, bx = x1 + shift, by = y1 + shift;
  // Far-off parts cannot reach a pixel; trimming them keeps the numbers small.
  const double margin = r + 2;
  const double xLimit = w - 1 + margin, yLimit = h - 1 + margin;
  if (std::min(ax, bx) < -margin || std::max(ax, bx) > xLimit || ay < -margin || by > yLimit) {
    if (!ClipSegment(ax, ay, bx, by, -margin, -margin, xLimit, yLimit)) return;
  }

  constexpr double kEps = 1e-9;
  const double r2 = r * r;
  const double top = std::max(0.0, std::ceil(ay - r - kEps));
  const double bottom = std::min(h - 1.0, std::floor(by + r + kEps));
  if (top > bottom) return;
  const int yTop = static_cast<int>(top), yBottom = static_cast<int>(bottom);
  const double xMax = w - 1.0;
  const std::size_t pitch = static_cast<std::size_t>(w) * 3;
  std::uint8_t* const base = FOwner.PixelRow(0);
  const TPattern pat(PenColor);

  // Pixel columns whose centres lie in [lo, hi], clipped; false when none.
  auto columns = [&](double lo, double hi, int& xl, int& xr) {
    lo -= kEps;
    hi += kEps;
    if (hi < 0 || lo > xMax || lo > hi) return false;
    lo = std::max(lo, 0.0);
    hi = std::min(hi, xMax);
    xl = static_cast<int>(lo);
    if (xl < lo) ++xl;
    xr = static_cast<int>(hi);
    return xl <= xr;
  };
  auto emit = [&](int y, double lo, double hi) {
    int xl, xr;
    if (columns(lo, hi, xl, xr)) FillRow(base + y * pitch + xl * 3, xr - xl + 1, pat);
  };
  // Half width of an end disc at vertical distance d, or -1 when it misses.
  auto discHalf = [&](double d) {
    const double s = r2 - d * d;
    return s >= -kEps ? std::sqrt(std::max(s, 0.0)) : -1.0;
  };

  const double dx = bx - ax, dy = by - ay;
  if (dy == 0) {
    const double left = std::min(ax, bx), right = std::max(ax, bx);
    for (int y = yTop; y <= yBottom; ++y) {
      const double half = discHalf(y - ay);
      if (half >= 0) emit(y, left - half, right + half);
    }
    return;
  }
  if (dx == 0) {
    // Rows level with the segment share one span; only the end rows differ.
    const int midTop = std::min(yBottom + 1, std::max(yTop, static_cast<int>(std::ceil(ay))));
    const int midBottom = std::min(yBottom, static_cast<int>(std::floor(by)));
    for (int y = yTop; y < midTop; ++y) {
      const double half = discHalf(ay - y);
      if (half >= 0) emit(y, ax - half, ax + half);
    }
    int xl, xr;
    if (midTop <= midBottom && columns(ax - r, ax + r, xl, xr)) {
      std::uint8_t* p = base + midTop * pitch + xl * 3;
      for (int y = midTop; y <= midBottom; ++y, p += pitch) FillRow(p, xr - xl + 1, pat);
    }
    for (int y = std::max(midBottom + 1, yTop); y <= yBottom; ++y) {
      const double half = discHalf(y - by);
      if (half >= 0) emit(y, ax - half, ax + half);
    }
    return;
  }

  // General direction (dy > 0 here). Along a row, the band is bounded by the
  // two lines parallel to the segment (distance r) and the two end normals.
  const double len2 = dx * dx + dy * dy;
  const double len = std::sqrt(len2);
  const double slope = dx / dy;          // x shift of the parallels per row
  const double bandHalf = r * len / dy;  // half the parallels' x gap
  const double normSlope = -dy / dx;     // x shift of the end normals per row
  const double normGap = len2 / dx;      // x gap between the end normals
  for (int y = yTop; y <= yBottom; ++y) {
    const double t = y - ay;
    const double mid = ax + slope * t;
    const double n1 = ax + normSlope * t;
    const double n2 = n1 + normGap;
    double lo = std::max(mid - bandHalf, std::min(n1, n2));
    double hi = std::min(mid + bandHalf, std::max(n1, n2));
    if (lo > hi) {
      lo = 1e300;
      hi = -1e300;
    }
    if (t <= r + kEps) {
      const double ha = discHalf(t);
      if (ha >= 0) {
        lo = std::min(lo, ax - ha);
        hi = std::max(hi, ax + ha);
      }
    }
    if (by - y <= r + kEps) {
      const double hb = discHalf(y - by);
      if (hb >= 0) {
        lo = std::min(lo, bx - hb);
        hi = std::max(hi, bx + hb);
      }
    }
    emit(y, lo, hi);
  }
}

}  // namespace halvek
