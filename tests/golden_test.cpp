// The key screens of the game, pixel for pixel against the pictures in
// tests/golden. After an intended change of the picture, regenerate them with
// scripts/update-golden.sh and look at what changed before committing.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "golden/key_screens.h"
#include "lib/png_write.h"

namespace halvek::tools {

// Names the screen in test output instead of dumping its bytes.
void PrintTo(const TKeyScreen& screen, std::ostream* os) {
  *os << screen.Name;
}

namespace {

const std::string kGoldenDir = std::string(HALVEK_SOURCE_DIR) + "/tests/golden";
const std::string kDiffDir = std::string(HALVEK_BINARY_DIR) + "/golden-diff";

struct TImageDiff {
  bool SameSize = true;
  int Differing = 0;
  int FirstX = -1, FirstY = -1;
  bool Same() const { return SameSize && Differing == 0; }
};

// Pixel for pixel. The diff picture shows the expected frame dimmed, with
// every differing pixel in magenta.
TImageDiff CompareImages(const TBitmap& expected, const TBitmap& actual, TBitmap* diff) {
  TImageDiff d;
  if (expected.Width() != actual.Width() || expected.Height() != actual.Height()) {
    d.SameSize = false;
    return d;
  }
  if (diff != nullptr) diff->SetSize(expected.Width(), expected.Height());
  for (int y = 0; y < expected.Height(); ++y) {
    const std::uint8_t* e = expected.Row(y);
    const std::uint8_t* a = actual.Row(y);
    std::uint8_t* out = diff != nullptr ? diff->Row(y) : nullptr;
    for (int x = 0; x < expected.Width(); ++x, e += 3, a += 3) {
      const bool same = e[0] == a[0] && e[1] == a[1] && e[2] == a[2];
      if (!same && d.Differing++ == 0) {
        d.FirstX = x;
        d.FirstY = y;
      }
      if (out != nullptr) {
        for (int k = 0; k < 3; ++k) out[3 * x + k] = same ? e[k] / 4 : (k == 1 ? 0 : 255);
      }
    }
  }
  return d;
}

TEST(GoldenCompare, OnePixelChangeFails) {
  TBitmap expected(64, 48), actual(64, 48);
  for (TBitmap* b : {&expected, &actual}) {
    TCanvas& c = b->Canvas();
    c.BrushColor = 0x0F5A8C;
    c.FillRect(8, 8, 40, 30);
  }
  EXPECT_TRUE(CompareImages(expected, actual, nullptr).Same());

  // One channel of one pixel, off by one.
  actual.Row(20)[3 * 33 + 1] ^= 1;
  TBitmap diff;
  const TImageDiff d = CompareImages(expected, actual, &diff);
  EXPECT_FALSE(d.Same());
  EXPECT_EQ(d.Differing, 1);
  EXPECT_EQ(d.FirstX, 33);
  EXPECT_EQ(d.FirstY, 20);
  EXPECT_EQ(diff.Pixel(33, 20), 0xFF00FFu);
  EXPECT_EQ(diff.Pixel(9, 9), 0x031623u);  // the rest, dimmed
}

TEST(GoldenCompare, SizeMismatchFails) {
  TBitmap a(64, 48), b(48, 64);
  EXPECT_FALSE(CompareImages(a, b, nullptr).Same());
  EXPECT_FALSE(CompareImages(a, b, nullptr).SameSize);
}

class GoldenScreen : public ::testing::TestWithParam<TKeyScreen> {};

TEST_P(GoldenScreen, MatchesCommittedPicture) {
  const TKeyScreen& screen = GetParam();
  TBitmap actual;
  std::string error;
  ASSERT_TRUE(RenderKeyScreen(screen, actual, error)) << error;

  const std::string goldenPath = kGoldenDir + "/" + screen.Name + ".png";
  TBitmap expected;
  ASSERT_TRUE(ReadPng(goldenPath, expected))
      << goldenPath << " is missing; scripts/update-golden.sh makes it";

  TBitmap diff;
  const TImageDiff d = CompareImages(expected, actual, &diff);
  if (d.Same()) return;
  std::filesystem::create_directories(kDiffDir);
  const std::string actualPath = kDiffDir + "/" + screen.Name + ".actual.png";
  const std::string diffPath = kDiffDir + "/" + screen.Name + ".diff.png";
  WritePng(actualPath, actual);
  if (d.SameSize) WritePng(diffPath, diff);
  ADD_FAILURE() << screen.Name << ": "
                << (d.SameSize
                        ? std::to_string(d.Differing) + " pixels differ, the first at (" +
                              std::to_string(d.FirstX) + ", " + std::to_string(d.FirstY) + ")"
                        : std::string("the size differs"))
                << "\n  expected " << goldenPath << "\n  actual   " << actualPath
                << (d.SameSize ? "\n  diff     " + diffPath : std::string());
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenScreen, ::testing::ValuesIn(KeyScreens()),
                         [](const ::testing::TestParamInfo<TKeyScreen>& info) {
                           return std::string(info.param.Name);
                         });

// A picture left behind by a screen that was renamed or dropped would never
// be compared again.
TEST(GoldenFiles, EveryPictureBelongsToAScreen) {
  for (const auto& entry : std::filesystem::directory_iterator(kGoldenDir)) {
    if (entry.path().extension() != ".png") continue;  // the screens' own sources
    const std::string name = entry.path().stem().string();
    bool known = false;
    for (const TKeyScreen& s : KeyScreens()) known = known || name == s.Name;
    EXPECT_TRUE(known) << entry.path() << " belongs to no key screen";
  }
}

}  // namespace
}  // namespace halvek::tools
