/*
 * Stretches one seed into four state words, which each draw scrambles in place; bounded integers
 * scale a draw's upper half.
 */
#include "game/random.h"

namespace halvek {

namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::uint64_t Rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
}  // namespace

void TRandom::Seed(std::uint64_t seed) {
  // Each call advances seed, so even seed 0 cannot leave all four words zero, where Next would
  // stick at 0.
  for (auto& s : FState) s = SplitMix(seed);
}

std::uint64_t TRandom::Next() {
  const std::uint64_t result = Rotl(FState[1] * 5, 7) * 9;
  const std::uint64_t t = FState[1] << 17;
  FState[2] ^= FState[0];
  FState[3] ^= FState[1];
  FState[1] ^= FState[2];
  FState[0] ^= FState[3];
  FState[2] ^= t;
  FState[3] = Rotl(FState[3], 45);
  return result;
}

int TRandom::Int(int n) {
  // Returns without drawing, so the sequence stays put.
  if (n <= 1) return 0;
  // Multiply-shift keeps it uniform enough for n this small and never reaches n.
  return static_cast<int>(((Next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
}

}  // namespace halvek
