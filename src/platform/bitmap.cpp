#include "platform/bitmap.h"

#include <algorithm>

namespace halvek {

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

TColor TCanvas::GetPixel(int x, int y) const { return FOwner.Pixel(x, y); }

void TCanvas::SetPixel(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= FOwner.Width() || y >= FOwner.Height()) return;
  std::uint8_t* p = FOwner.Row(y) + x * 3;
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
}

void TCanvas::FillRect(int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, FOwner.Width());
  bottom = std::min(bottom, FOwner.Height());
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) SetPixel(x, y, BrushColor);
}

// Placeholder lines until the real rasteriser lands.
void TCanvas::LineTo(int x, int y) {
  FPenX = x;
  FPenY = y;
}
void TCanvas::ThinLine(int, int, int, int) {}
void TCanvas::WideLine(int, int, int, int) {}
void TCanvas::Span(int, int, int) {}

}  // namespace halvek
