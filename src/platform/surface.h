#pragma once
#include <cstdint>

namespace halvek {

// A 32-bit view of a window's client-area image: 0x00RRGGBB per pixel,
// Pitch counted in pixels. Owned by the host; valid until the next present.
// Kept: the pixels are those the last present left there; false for a new
// surface or one that something else drew on, which must be drawn whole.
struct TSurface32 {
  std::uint32_t* Pixels = nullptr;
  int Width = 0;
  int Height = 0;
  int Pitch = 0;
  bool Kept = false;
};

// Left and top inside, right and bottom just outside.
struct TScreenRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// What a present changed on the surface: all of it, or Count rectangles
// (none when the frame looks like the last one).
struct TScreenDamage {
  bool Whole = true;
  const TScreenRect* Rects = nullptr;
  int Count = 0;
};

}  // namespace halvek
