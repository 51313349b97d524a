#include "platform/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvek {

namespace {

__extension__ typedef __int128 TInt128;

// Writes n pixels of one colour. Runs are laid down 16 pixels (48 bytes, a
// whole number of both pixels and vector stores) at a time.
inline void FillPixels(std::uint8_t* p, int n, TColor c) {
  const std::uint8_t b = BlueOf(c), g = GreenOf(c), r = RedOf(c);
  if (n <= 0) return;
  if (b == g && g == r) {
    std::memset(p, b, static_cast<std::size_t>(n) * 3);
    return;
  }
  if (n >= 16) {
    std::uint8_t pattern[48];
    for (int i = 0; i < 48; i += 3) {
      pattern[i] = b;
      pattern[i + 1] = g;
      pattern[i + 2] = r;
    }
    do {
      std::memcpy(p, pattern, sizeof pattern);
      p += 48;
      n -= 16;
    } while (n >= 16);
  }
  for (; n > 0; --n, p += 3) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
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

}  // namespace

void TBitmap::SetSize(int width, int height) {
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  FPixels.assign(static_cast<std::size_t>(FWidth) * FHeight * 3, 0);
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
  PutPixel(FOwner.Row(y) + x * 3, c);
}

void TCanvas::FillRect(int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, FOwner.Width());
  bottom = std::min(bottom, FOwner.Height());
  if (left >= right || top >= bottom) return;
  std::uint8_t* first = FOwner.Row(top) + left * 3;
  const int count = right - left;
  FillPixels(first, count, BrushColor);
  const std::size_t bytes = static_cast<std::size_t>(count) * 3;
  for (int y = top + 1; y < bottom; ++y) std::memcpy(FOwner.Row(y) + left * 3, first, bytes);
}

void TCanvas::LineTo(int x, int y) {
  if (PenWidth <= 1)
    ThinLine(FPenX, FPenY, x, y);
  else
    WideLine(FPenX, FPenY, x, y);
  FPenX = x;
  FPenY = y;
}

void TCanvas::Span(int y, int x0, int x1) {
  FillPixels(FOwner.Row(y) + x0 * 3, x1 - x0 + 1, PenColor);
}

// Bresenham with both ends set. The pixel of step t along the major axis is
// found directly (in 128 bits, so any int coordinates work), which lets the
// walk start at the bitmap's edge; at most one bitmap side is walked. The
// walk always runs towards +major, so a line and its reverse set the same
// pixels.
void TCanvas::ThinLine(int x0, int y0, int x1, int y1) {
  const int w = FOwner.Width(), h = FOwner.Height();
  if (w == 0 || h == 0) return;
  std::int64_t dx = std::int64_t{x1} - x0, dy = std::int64_t{y1} - y0;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  // Map to (major, minor) coordinates with the major axis increasing.
  std::int64_t ma0, mi0, dma, dmi, majorLimit, minorLimit;
  if (xMajor) {
    if (dx < 0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dx = -dx;
      dy = -dy;
    }
    ma0 = x0, mi0 = y0, dma = dx, dmi = dy, majorLimit = w, minorLimit = h;
  } else {
    if (dy < 0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dx = -dx;
      dy = -dy;
    }
    ma0 = y0, mi0 = x0, dma = dy, dmi = dx, majorLimit = h, minorLimit = w;
  }
  if (dma == 0) {
    SetPixel(x0, y0, PenColor);
    return;
  }
  const std::int64_t step = dmi < 0 ? -1 : 1;
  const std::int64_t adm = dmi < 0 ? -dmi : dmi;
  const std::int64_t tLo = std::max<std::int64_t>(0, -ma0);
  const std::int64_t tHi = std::min<std::int64_t>(dma, majorLimit - 1 - ma0);
  if (tLo > tHi) return;

  // Minor offset at step t: floor((2·t·adm + dma) / (2·dma)).
  const std::int64_t den = 2 * dma;
  const TInt128 num = TInt128{2} * tLo * adm + dma;
  std::int64_t m = static_cast<std::int64_t>(num / den);
  std::int64_t rem = static_cast<std::int64_t>(num % den);
  const std::int64_t inc = 2 * adm;

  const std::size_t pitch = static_cast<std::size_t>(w) * 3;
  std::uint8_t* base = FOwner.Data();
  const TColor color = PenColor;
  for (std::int64_t t = tLo; t <= tHi; ++t) {
    const std::int64_t minor = mi0 + step * m;
    if (minor >= 0 && minor < minorLimit) {
      const std::int64_t major = ma0 + t;
      const std::size_t px = static_cast<std::size_t>(xMajor ? major : minor);
      const std::size_t py = static_cast<std::size_t>(xMajor ? minor : major);
      PutPixel(base + py * pitch + px * 3, color);
    } else if ((step > 0) == (minor >= minorLimit)) {
      break;  // left the bitmap for good
    }
    rem += inc;
    if (rem >= den) {
      rem -= den;
      ++m;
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
  if (!ClipSegment(ax, ay, bx, by, -margin, -margin, w - 1 + margin, h - 1 + margin)) return;

  constexpr double kEps = 1e-9;
  const double r2 = r * r;
  const double top = std::max(0.0, std::ceil(ay - r - kEps));
  const double bottom = std::min(h - 1.0, std::floor(by + r + kEps));
  if (top > bottom) return;
  const int yTop = static_cast<int>(top), yBottom = static_cast<int>(bottom);
  const double xMax = w - 1.0;

  auto emit = [&](int y, double lo, double hi) {
    lo -= kEps;
    hi += kEps;
    if (hi < 0 || lo > xMax || lo > hi) return;
    lo = std::max(lo, 0.0);
    hi = std::min(hi, xMax);
    int xl = static_cast<int>(lo);
    if (xl < lo) ++xl;
    const int xr = static_cast<int>(hi);
    if (xl <= xr) Span(y, xl, xr);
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
    for (int y = yTop; y <= yBottom; ++y) {
      double half = r;
      if (y < ay)
        half = discHalf(ay - y);
      else if (y > by)
        half = discHalf(y - by);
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
    const double ha = discHalf(t);
    if (ha >= 0) {
      lo = std::min(lo, ax - ha);
      hi = std::max(hi, ax + ha);
    }
    const double hb = discHalf(y - by);
    if (hb >= 0) {
      lo = std::min(lo, bx - hb);
      hi = std::max(hi, bx + hb);
    }
    emit(y, lo, hi);
  }
}

}  // namespace halvek
