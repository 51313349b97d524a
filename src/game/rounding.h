#pragma once

namespace halvek {

// Nearest integer with halves to even, as std::nearbyint gives in the default
// rounding mode, but without a library call in hot loops: adding and taking
// away 1.5 * 2^52 leaves exactly the rounded value for any |x| below 2^51.
inline double RoundHalfEven(double x) {
  constexpr double kShift = 0x1.8p52;
  return (x + kShift) - kShift;
}

}  // namespace halvek

namespace halvek {

// A playfield coordinate as the canvas takes it: nearest pixel, halves to
// even. Values beyond any sensible playfield are pinned so the conversion
// stays defined; NaN goes to 0.
inline int ToPixel(double v) {
  constexpr double kLimit = 1e9;
  if (!(v == v)) return 0;
  if (v < -kLimit) return -static_cast<int>(kLimit);
  if (v > kLimit) return static_cast<int>(kLimit);
  return static_cast<int>(RoundHalfEven(v));
}

}  // namespace halvek
