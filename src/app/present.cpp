#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/form.h"

namespace halvek {

namespace {

// Nearest-colour stretch of the 24-bit back buffer into the destination
// rectangle of a 32-bit surface. Source pixel for destination column x is
// (x - left) * srcW / dstW, like a colour-on-colour blit; a repeated source row
// is copied from the row above instead of being computed again.
void StretchInto(const TBitmap& src, TSurface32& dst, int left, int top, int right, int bottom) {
  const int dw = right - left;
  const int dh = bottom - top;
  if (dw <= 0 || dh <= 0) return;
  const int sw = src.Width();
  const int sh = src.Height();
  const int x0 = std::max(left, 0), x1 = std::min(right, dst.Width);
  const int y0 = std::max(top, 0), y1 = std::min(bottom, dst.Height);
  if (x0 >= x1 || y0 >= y1) return;
  // The column map is as wide as the surface at most; keep it on the stack
  // for ordinary sizes and fall back to per-pixel arithmetic beyond that.
  constexpr int kMaxMap = 8192;
  int map[kMaxMap];
  const bool mapped = (x1 - x0) <= kMaxMap;
  if (mapped) {
    for (int x = x0; x < x1; ++x)
      map[x - x0] = static_cast<int>(static_cast<std::int64_t>(x - left) * sw / dw) * 3;
  }
  int lastSy = -1;
  std::uint32_t* lastRow = nullptr;
  for (int y = y0; y < y1; ++y) {
    const int sy = static_cast<int>(static_cast<std::int64_t>(y - top) * sh / dh);
    std::uint32_t* out = dst.Pixels + static_cast<std::ptrdiff_t>(y) * dst.Pitch + x0;
    if (sy == lastSy) {
      std::memcpy(out, lastRow, static_cast<std::size_t>(x1 - x0) * 4);
      continue;
    }
    const std::uint8_t* in = src.Row(sy);
    for (int x = x0; x < x1; ++x) {
      const int sx = mapped ? map[x - x0]
                            : static_cast<int>(static_cast<std::int64_t>(x - left) * sw / dw) * 3;
      const std::uint8_t* p = in + sx;
      out[x - x0] = (static_cast<std::uint32_t>(p[2]) << 16) |
                    (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    }
    lastSy = sy;
    lastRow = out;
  }
}

void FillBlack(TSurface32& s, int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, s.Width);
  y1 = std::min(y1, s.Height);
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y)
    std::memset(s.Pixels + static_cast<std::ptrdiff_t>(y) * s.Pitch + x0, 0,
                static_cast<std::size_t>(x1 - x0) * 4);
}

}  // namespace

void TForm1::PresentFrame() {
  if (FScreenBuffer == nullptr || FBackBuffer == nullptr) return;
  int cw = 0, ch = 0;
  FHost->GetClientSize(cw, ch);
  if (cw <= 0 || ch <= 0) return;
  TSurface32 surface;
  if (!FHost->LockScreen(cw, ch, surface)) return;
  FScreenBuffer->Width = cw;
  FScreenBuffer->Height = ch;

  const long double sx = static_cast<long double>(cw) / kPlayfieldWidth;
  const long double sy = static_cast<long double>(ch) / kPlayfieldHeight;
  const double s = static_cast<double>((sy <= sx) ? sy : sx);
  const double dw = kPlayfieldWidth * s;
  const double dh = kPlayfieldHeight * s;
  const double ox = (cw - dw) / 2;
  const double oy = (ch - dh) / 2;
  const int left = static_cast<int>(std::nearbyint(ox));
  const int top = static_cast<int>(std::nearbyint(oy));
  const int right = static_cast<int>(std::nearbyint(ox + dw));
  const int bottom = static_cast<int>(std::nearbyint(oy + dh));

  // The whole client area ends up black outside the playfield; only the bars
  // are filled, since the stretch covers the rest.
  FillBlack(surface, 0, 0, cw, top);
  FillBlack(surface, 0, bottom, cw, ch);
  FillBlack(surface, 0, top, left, bottom);
  FillBlack(surface, right, top, cw, bottom);
  StretchInto(*FBackBuffer, surface, left, top, right, bottom);
  FHost->PresentScreen();
}

}  // namespace halvek
