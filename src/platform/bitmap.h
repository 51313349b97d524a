#pragma once
// A 24-bit off-screen bitmap with a small canvas of our own: a pen (colour,
// width) for move-to/line-to, a brush for filled rectangles, and single pixels.
// Everything is clipped to the bitmap.
//
// The canvas keeps a record per 16 x 16 tile of what it drew there since the
// bitmap was last filled whole: a hash of every operation whose bounding box
// meets the tile, in order. Equal hashes mean equal pixels, so a reader can
// skip the tiles that did not change; and a whole fill in the colour of the
// last one only has to repaint the tiles drawn since.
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
  void FillSpan(int left, int top, int right, int bottom, TColor c);
  // The whole bitmap in one colour: only tiles drawn since the last such
  // fill are repainted when the colour is the same.
  void FillWhole(TColor c);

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
  // Writing through these passes the canvas by: the tile records count as
  // lost until the next whole fill.
  std::uint8_t* Row(int y) {
    FUntracked = true;
    return PixelRow(y);
  }
  std::uint8_t* Data() {
    FUntracked = true;
    return FPixels.data();
  }
  const std::uint8_t* Row(int y) const {
    return FPixels.data() + static_cast<std::size_t>(y) * FWidth * 3;
  }
  const std::uint8_t* Data() const { return FPixels.data(); }
  std::size_t SizeBytes() const { return FPixels.size(); }
  TColor Pixel(int x, int y) const;

  static constexpr int kTileShift = 4;
  static constexpr int kTileSize = 1 << kTileShift;
  int TileColumns() const { return FTileColumns; }
  int TileRows() const { return FTileRows; }
  // Row by row, TileColumns() a row. Meaningless while Untracked().
  const std::uint64_t* TileHashes() const { return FTileHash.data(); }
  bool Untracked() const { return FUntracked; }
  // Different for every bitmap and every SetSize, so a reader can tell that
  // hashes it kept came from another picture.
  std::uint64_t Serial() const { return FSerial; }

 private:
  friend class TCanvas;
  std::uint8_t* PixelRow(int y) {
    return FPixels.data() + static_cast<std::size_t>(y) * FWidth * 3;
  }
  // Feeds what to every tile that the clipped box [left, right) x [top,
  // bottom) meets.
  void Damage(int left, int top, int right, int bottom, std::uint64_t what);
  void ResetTiles(TColor c);

  int FWidth = 0;
  int FHeight = 0;
  std::vector<std::uint8_t> FPixels;
  int FTileColumns = 0;
  int FTileRows = 0;
  int FDrawnWords = 0;  // 64-bit words of FDrawn per tile row
  std::vector<std::uint64_t> FTileHash;
  std::vector<std::uint64_t> FDrawn;  // tiles drawn since the last whole fill
  TColor FFillColor = 0;              // of the last whole fill (or SetSize's black)
  bool FUntracked = false;
  std::uint64_t FSerial = 0;
  TCanvas FCanvas;
};

}  // namespace halvek
