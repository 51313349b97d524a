#pragma once
#include <cstdint>

namespace halvek {

// A 32-bit view of a window's client-area image: 0x00RRGGBB per pixel,
// Pitch counted in pixels. Owned by the host; valid until the next present.
struct TSurface32 {
  std::uint32_t* Pixels = nullptr;
  int Width = 0;
  int Height = 0;
  int Pitch = 0;
};

}  // namespace halvek
