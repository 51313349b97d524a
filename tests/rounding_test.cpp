#include "game/rounding.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek {
namespace {

// The shortcut must agree with the library everywhere the game uses it,
// halves included, on both sides of zero.
TEST(RoundHalfEven, AgreesWithNearbyint) {
  const double cases[] = {0.0,      0.5,       1.5,     2.5,     -0.5,     -1.5,     -2.5,
                          0.49999,  0.50001,   26599.5, 26600.5, -26600.5, -26599.5, 4479.5,
                          1e9 + .5, -1e9 - .5, 123.25,  -123.75, 1e-300,   -7.0};
  for (double x : cases) {
    EXPECT_EQ(RoundHalfEven(x), std::nearbyint(x)) << x;
  }
  for (int i = -300000; i <= 300000; ++i) {
    const double x = i * 0.1 + 0.05;
    ASSERT_EQ(RoundHalfEven(x), std::nearbyint(x)) << x;
  }
}

}  // namespace
}  // namespace halvek
