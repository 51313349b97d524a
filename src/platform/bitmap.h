#pragma once
// A 24-bit off-screen bitmap with a small canvas of our own: a pen (colour,
// width) for move-to/line-to, a brush for filled rectangles, and single pixels.
// Everything is clipped to the bitmap.
#include <cstdint>
#include <vector>

#include "platform/color.h"

namespace halvek {

class TBitmap;

class TCanvas {
 public:
  explicit TCanvas(TBitmap& owner) : FOwner(owner) {}

  TColor PenColor = 0;
  int PenWidth = 1;
  TColor BrushColor = 0;

  void MoveTo(int x, int y) {
    FPenX = x;
    FPenY = y;
  }
  // Width 1 is Bresenham including both ends; wider pens are solid with
  // round ends, like a desktop pen. The pen point moves to (x, y).
  void LineTo(int x, int y);
  // Covers the left and top edges but not the right and bottom ones.
  void FillRect(int left, int top, int right, int bottom);
  void SetPixel(int x, int y, TColor c);
  TColor GetPixel(int x, int y) const;

  int PenX() const { return FPenX; }
  int PenY() const { return FPenY; }

 private:
  void ThinLine(int x0, int y0, int x1, int y1);
  void WideLine(int x0, int y0, int x1, int y1);

  TBitmap& FOwner;
  int FPenX = 0;
  int FPenY = 0;
};

// Pixels are stored row by row, three bytes each in the order B, G, R, like a
// 24-bit device-independent bitmap, without row padding.
class TBitmap {
 public:
  TBitmap() : FCanvas(*this) {}
  TBitmap(int width, int height) : FCanvas(*this) { SetSize(width, height); }
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  void SetSize(int width, int height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TCanvas& Canvas() { return FCanvas; }
  std::uint8_t* Row(int y) { return FPixels.data() + static_cast<std::size_t>(y) * FWidth * 3; }
  const std::uint8_t* Row(int y) const {
    return FPixels.data() + static_cast<std::size_t>(y) * FWidth * 3;
  }
  std::uint8_t* Data() { return FPixels.data(); }
  const std::uint8_t* Data() const { return FPixels.data(); }
  std::size_t SizeBytes() const { return FPixels.size(); }
  TColor Pixel(int x, int y) const;

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<std::uint8_t> FPixels;
  TCanvas FCanvas;
};

}  // namespace halvek
