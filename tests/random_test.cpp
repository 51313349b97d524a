/*
 * Checks the generator on its own, from the bit conversion to ranges and repeatability, and then
 * through the form that owns one. The statistical tests use fixed seeds, so their tolerances give
 * the same verdict on every run.
 */
#include "game/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

TEST(RandomGenerator, RealStaysBelowOneAtTheExtreme) {
  // A draw whose top 53 bits are all ones is the largest Real() can see.
  EXPECT_LT(TRandom::UnitFromBits(~std::uint64_t{0}), 1.0);
  // The low 11 bits are dropped and the other 53 scaled by 2^-53. All ones give (2^53 - 1) / 2^53,
  // just under one; bit 11 alone gives the smallest step, and bit 63 gives 2^52 / 2^53 = 0.5.
  EXPECT_EQ(TRandom::UnitFromBits(~std::uint64_t{0}), 1.0 - 0x1.0p-53);
  EXPECT_EQ(TRandom::UnitFromBits(std::uint64_t{0x7FF}), 0.0);  // only the dropped bits
  EXPECT_EQ(TRandom::UnitFromBits(std::uint64_t{1} << 11), 0x1.0p-53);
  EXPECT_EQ(TRandom::UnitFromBits(std::uint64_t{1} << 63), 0.5);
}

TEST(RandomGenerator, RealIsUniformInTheUnitInterval) {
  TRandom r;
  r.Seed(7);
  constexpr int kDraws = 200000;
  int buckets[10] = {};
  double sum = 0;
  for (int i = 0; i < kDraws; ++i) {
    const double v = r.Real();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    sum += v;
    // The asserts above keep the index within 0 to 9.
    ++buckets[static_cast<int>(v * 10)];
  }
  EXPECT_NEAR(sum / kDraws, 0.5, 0.005);
  for (int b : buckets) EXPECT_NEAR(b, kDraws / 10, kDraws / 10 * 0.05);
}

TEST(RandomGenerator, IntStaysInRangeAndIsRoughlyUniform) {
  TRandom r;
  r.Seed(99);
  for (int n : {1, 2, 3, 7, 16, 1000}) {
    SCOPED_TRACE(n);
    for (int i = 0; i < 20000; ++i) {
      const int v = r.Int(n);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
    }
  }
  constexpr int kDraws = 120000;
  int counts[6] = {};
  for (int i = 0; i < kDraws; ++i) ++counts[r.Int(6)];
  // Each value expects 20000 hits and may be off by 1000.
  for (int c : counts) EXPECT_NEAR(c, kDraws / 6, kDraws / 6 * 0.05);
  // The largest n works too.
  for (int i = 0; i < 1000; ++i) ASSERT_LT(r.Int(0x7FFFFFFF), 0x7FFFFFFF);
}

TEST(RandomGenerator, SameSeedSameSequence) {
  TRandom a, b, c;
  a.Seed(12345);
  b.Seed(12345);
  c.Seed(12346);
  int differ = 0;
  for (int i = 0; i < 100; ++i) {
    const std::uint64_t x = a.Next();
    ASSERT_EQ(x, b.Next());
    differ += x != c.Next();
  }
  EXPECT_GT(differ, 95);
}

TEST(RandomGenerator, FormDrawsFromItsGenerator) {
  THeadlessHost host;
  auto form = std::make_unique<TForm1>(host);
  form->FRandom.Seed(5);
  TRandom ref;
  ref.Seed(5);
  // Both sides draw in step, so an extra draw inside RandomReal could show up in the RandomInt
  // comparison.
  EXPECT_EQ(form->RandomReal(), ref.Real());
  EXPECT_EQ(form->RandomInt(10), ref.Int(10));
}

// Start-up seeds from the clock: two games do not play out alike.
TEST(RandomGenerator, StartUpSeedsFromTheClock) {
  THeadlessHost hostA, hostB;
  auto a = std::make_unique<TForm1>(hostA);
  auto b = std::make_unique<TForm1>(hostB);
  a->FormCreate();
  b->FormCreate();
  // Equal seeds would give equal first draws, so a difference here shows that the seeds differ.
  EXPECT_NE(a->FRandom.Next(), b->FRandom.Next());
  b->FormDestroy();
  a->FormDestroy();
}

}  // namespace
}  // namespace halvek
