#pragma once
#include <cstdint>

namespace halvek {

// The game's one random generator (xoshiro256**), seedable by tests.
class TRandom {
 public:
  void Seed(std::uint64_t seed);
  std::uint64_t Next();
  // Uniform in [0, 1): the top 53 bits of a draw, so never 1.
  double Real() { return UnitFromBits(Next()); }
  static constexpr double UnitFromBits(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
  }
  // Uniform in [0, n) for n >= 1.
  int Int(int n);

 private:
  std::uint64_t FState[4] = {1, 2, 3, 4};
};

}  // namespace halvek
