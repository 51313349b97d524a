#pragma once
#include <cstdint>

namespace halvek {

// The largest client-area image drawn. No screen shows more than this, and a
// window beyond it (a 16383 x 32767 one asked for 2 GB) gets no picture until
// it is sane again: memory for pixels nobody can see, which could leave too
// little for the rest of the system.
constexpr int kMaxSurfaceSide = 16384;
constexpr std::int64_t kMaxSurfaceBytes = std::int64_t{512} << 20;

constexpr bool SurfaceSizeSane(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide &&
         std::int64_t{width} * height * 4 <= kMaxSurfaceBytes;
}

}  // namespace halvek
