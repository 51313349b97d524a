#pragma once
#include <cstdint>

namespace halvek {

// 24-bit RGB as 0xRRGGBB, the way colours are written throughout the game.
using TColor = std::uint32_t;

constexpr std::uint8_t RedOf(TColor c) {
  return static_cast<std::uint8_t>(c >> 16);
}
constexpr std::uint8_t GreenOf(TColor c) {
  return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t BlueOf(TColor c) {
  return static_cast<std::uint8_t>(c);
}
constexpr TColor Rgb(int r, int g, int b) {
  return (static_cast<TColor>(r & 0xFF) << 16) | (static_cast<TColor>(g & 0xFF) << 8) |
         static_cast<TColor>(b & 0xFF);
}

}  // namespace halvek
