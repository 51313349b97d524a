#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/form.h"

namespace halvek {
namespace {

constexpr TColor kInk = 0xFFFFFF;
constexpr TColor kGlow = 0x0F5A8C;

bool SameImage(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::memcmp(a.Data(), b.Data(), a.SizeBytes()) == 0;
}

bool Blank(const TBitmap& b) {
  for (std::size_t i = 0; i < b.SizeBytes(); ++i)
    if (b.Data()[i] != 0) return false;
  return true;
}

// Pixels of one colour in a rectangle, inclusive, and nowhere else.
bool OnlyRect(const TBitmap& b, int x0, int y0, int x1, int y1, TColor c) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
      if (b.Pixel(x, y) != (inside ? c : 0)) return false;
    }
  return true;
}

class HalvekFont : public ::testing::Test {
 protected:
  TBitmap& Text(const char16_t* text, double x, double y, double size) {
    TForm1::DrawVecText(drawn.Canvas(), text, x, y, size, kInk);
    return drawn;
  }
  // Strokes the expected lines with the font's 2-pixel pen.
  void Stroke(int x0, int y0, int x1, int y1, TColor c = kInk) {
    TCanvas& k = expected.Canvas();
    k.PenColor = c;
    k.PenWidth = 2;
    k.MoveTo(x0, y0);
    k.LineTo(x1, y1);
  }

  TBitmap drawn{300, 120};
  TBitmap expected{300, 120};
};

TEST_F(HalvekFont, TextWidth) {
  struct TCase {
    const char16_t* Text;
    double Size;
    double Width;
  };
  const TCase cases[] = {
      {u"", 20, 0},
      {u"A", 10, 10},
      {u"A A", 10, (1.45 * 3 - 0.45) * 10},
      {u"   ", 10, (1.45 * 3 - 0.45) * 10},
      {u"J.x", 12, (1.45 * 3 - 0.45) * 12},
      {u"\u00A9", 10, 1.1 * 10},
      {u"\u00A9 2026", 20, (1.55 + 1.45 * 5 - 0.45) * 20},
  };
  for (const TCase& k : cases)
    EXPECT_NEAR(TForm1::VecTextWidth(k.Text, k.Size), k.Width, 1e-9) << k.Size;
  // A copyright sign is 0.10 Size wider than a letter in its place.
  EXPECT_NEAR(TForm1::VecTextWidth(u"A\u00A9B", 10) - TForm1::VecTextWidth(u"AXB", 10), 1.0, 1e-9);
}

TEST_F(HalvekFont, DigitOneAndFullStopAreExactStrokes) {
  // "1": (110, 50)-(110, 60) and (110, 60)-(110, 70) with the 2-pixel pen.
  Text(u"1", 100, 50, 10);
  Stroke(110, 50, 110, 60);
  Stroke(110, 60, 110, 70);
  EXPECT_TRUE(SameImage(drawn, expected));
  EXPECT_TRUE(OnlyRect(drawn, 109, 49, 110, 70, kInk));

  // The full stop: (104, 68)-(106, 68).
  TBitmap stop(300, 120);
  TForm1::DrawVecText(stop.Canvas(), u".", 100, 50, 10, kInk);
  EXPECT_TRUE(OnlyRect(stop, 103, 67, 106, 68, kInk));
}

TEST_F(HalvekFont, LowerCaseDrawsAsCapitals) {
  TBitmap lower(1300, 60), upper(1300, 60);
  TForm1::DrawVecText(lower.Canvas(), u"abcdefghijklmnopqrstuvwxyz", 4, 4, 30, kInk);
  TForm1::DrawVecText(upper.Canvas(), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4, 4, 30, kInk);
  EXPECT_TRUE(SameImage(lower, upper));
}

TEST_F(HalvekFont, CharactersWithoutGlyphDrawNothing) {
  // J, Q, X, the space, punctuation without a glyph, and units beyond Latin-1
  // whose low byte happens to be a letter.
  for (const char16_t* t : {u"J", u"q", u"X", u" ", u"\"", u",", u":", u"@", u"[", u"~", u"\u00E9",
                            u"\u0141", u"\u0161", u"\u2014"}) {
    TBitmap b(300, 120);
    TForm1::DrawVecText(b.Canvas(), t, 100, 30, 20, kInk);
    EXPECT_TRUE(Blank(b)) << static_cast<int>(t[0]);
  }
  // ... but each still takes a full advance, like a letter.
  TBitmap spaced(300, 120);
  TForm1::DrawVecText(spaced.Canvas(), u"A B", 10, 10, 20, kInk);
  for (const char16_t* t : {u"AJB", u"AqB", u"AxB", u"A@B"}) {
    TBitmap b(300, 120);
    TForm1::DrawVecText(b.Canvas(), t, 10, 10, 20, kInk);
    EXPECT_TRUE(SameImage(b, spaced)) << static_cast<int>(t[1]);
  }
}

TEST_F(HalvekFont, SymbolsAndDigitsAreNotCaseFolded) {
  // Digits, '-', '/', '!' and '.' sit where clearing bit 0x20 would lose them.
  for (const char16_t* t : {u"0", u"5", u"9", u"-", u"/", u"!", u"."}) {
    TBitmap b(300, 120);
    TForm1::DrawVecText(b.Canvas(), t, 100, 30, 20, kInk);
    EXPECT_FALSE(Blank(b)) << static_cast<char>(t[0]);
  }
}

TEST_F(HalvekFont, CopyrightSignIsRingThenBracket) {
  constexpr double kX = 100, kY = 20, kS = 20;
  Text(u"\u00A91", kX, kY, kS);
  const double ring[][2] = {{0.2, 0}, {0.8, 0},    {1.1, 0.5},  {1.1, 1.5}, {0.8, 2},
                            {0.2, 2}, {-0.1, 1.5}, {-0.1, 0.5}, {0.2, 0}};
  const double bracket[][2] = {{0.75, 0.55}, {0.3, 0.55}, {0.3, 1.45}, {0.75, 1.45}};
  auto px = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  for (int i = 1; i < 9; ++i)
    Stroke(px(kX + ring[i - 1][0] * kS), px(kY + ring[i - 1][1] * kS), px(kX + ring[i][0] * kS),
           px(kY + ring[i][1] * kS));
  for (int i = 1; i < 4; ++i)
    Stroke(px(kX + bracket[i - 1][0] * kS), px(kY + bracket[i - 1][1] * kS),
           px(kX + bracket[i][0] * kS), px(kY + bracket[i][1] * kS));
  // The "1" after it starts 1.55 Size further on.
  const int oneX = px(kX + 1.55 * kS + kS);
  Stroke(oneX, px(kY), oneX, px(kY + kS));
  Stroke(oneX, px(kY + kS), oneX, px(kY + 2 * kS));
  EXPECT_TRUE(SameImage(drawn, expected));
}

TEST_F(HalvekFont, CoordinatesRoundHalfToEven) {
  // The stroke of "1" lies at X + Size: X = -7.5 puts it at 2.5, X = -6.5 at 3.5.
  struct TCase {
    double X;
    int StrokeX;
  };
  for (const TCase k : {TCase{-7.5, 2}, TCase{-6.5, 4}, TCase{-7.4, 3}, TCase{-6.6, 3}}) {
    TBitmap b(40, 40), e(40, 40);
    TForm1::DrawVecText(b.Canvas(), u"1", k.X, 10.5, 10, kInk);  // y: 10.5 -> 10
    TCanvas& c = e.Canvas();
    c.PenColor = kInk;
    c.PenWidth = 2;
    c.MoveTo(k.StrokeX, 10);
    c.LineTo(k.StrokeX, 30);
    EXPECT_TRUE(SameImage(b, e)) << k.X;
  }
}

TEST_F(HalvekFont, PenAdvancesWithoutAccumulatingRounding) {
  constexpr double kX = 3.3, kS = 10.3;
  Text(u"1111111111111111", kX, 10, kS);
  for (int i = 0; i < 16; ++i) {
    const int x = static_cast<int>(std::nearbyint(kX + i * 1.45 * kS + kS));
    Stroke(x, 10, x, static_cast<int>(std::nearbyint(10 + kS)));
    Stroke(x, static_cast<int>(std::nearbyint(10 + kS)), x,
           static_cast<int>(std::nearbyint(10 + 2 * kS)));
  }
  EXPECT_TRUE(SameImage(drawn, expected));
}

TEST_F(HalvekFont, GlowTextIsShiftedOnePixelEachWay) {
  // "I" at size 10 is one vertical stroke at x 105 (pen columns 104-105).
  TForm1::DrawVecTextGlow(drawn.Canvas(), u"I", 100, 50, 10, kGlow, kInk);
  EXPECT_EQ(drawn.Pixel(102, 60), 0u);
  EXPECT_EQ(drawn.Pixel(103, 60), kGlow);
  EXPECT_EQ(drawn.Pixel(104, 60), kInk);
  EXPECT_EQ(drawn.Pixel(105, 60), kInk);
  EXPECT_EQ(drawn.Pixel(106, 60), kGlow);
  EXPECT_EQ(drawn.Pixel(107, 60), 0u);
  // A horizontal stroke gets no glow above or below.
  TBitmap dash(300, 120);
  TForm1::DrawVecTextGlow(dash.Canvas(), u"-", 100, 50, 10, kGlow, kInk);
  EXPECT_EQ(dash.Pixel(105, 58), 0u);
  EXPECT_EQ(dash.Pixel(105, 59), kInk);
  EXPECT_EQ(dash.Pixel(105, 60), kInk);
  EXPECT_EQ(dash.Pixel(105, 61), 0u);
}

TEST_F(HalvekFont, CentredOnThePlayfield) {
  TBitmap field(1024, 100), e(1024, 100);
  TForm1::DrawVecTextCentered(field.Canvas(), u"", 10, 20, kInk);
  EXPECT_TRUE(Blank(field));
  // "T" at size 10 measures 10, so its cell starts at 507.
  TForm1::DrawVecTextCentered(field.Canvas(), u"T", 10, 10, kInk);
  TForm1::DrawVecText(e.Canvas(), u"T", 507, 10, 10, kInk);
  EXPECT_TRUE(SameImage(field, e));
  // Text wider than the playfield starts off the left edge and is clipped.
  const std::u16string wide(60, u'W');
  TBitmap big(1024, 100);
  TForm1::DrawVecTextGlowCentered(big.Canvas(), wide.c_str(), 10, 36, kGlow, kInk);
  EXPECT_LT((1024 - TForm1::VecTextWidth(wide.c_str(), 36)) / 2, 0);
  EXPECT_EQ(big.Pixel(0, 82), kInk);  // the bottom bar of some W crosses x 0
}

TEST(HalvekGlow, LineIsAWidePassThenTheCore) {
  TBitmap drawn(60, 40), expected(60, 40);
  TCanvas& c = drawn.Canvas();
  TForm1::GlowLine(c, 10.5, 9.6, 49.5, 30.4, kGlow, kInk, 2);  // rounds to (10,10)-(50,30)
  EXPECT_EQ(c.PenColor, kInk);
  EXPECT_EQ(c.PenWidth, 2);
  TCanvas& k = expected.Canvas();
  k.PenColor = kGlow;
  k.PenWidth = 5;
  k.MoveTo(10, 10);
  k.LineTo(50, 30);
  k.PenColor = kInk;
  k.PenWidth = 2;
  k.MoveTo(10, 10);
  k.LineTo(50, 30);
  EXPECT_TRUE(SameImage(drawn, expected));
}

TEST(HalvekGlow, RectSidesFinishInTurn) {
  // The right side's glow covers the end of the top side's core.
  TBitmap b(60, 50);
  TForm1::GlowRect(b.Canvas(), 10, 10, 50, 40, kGlow, kInk, 2);
  EXPECT_EQ(b.Pixel(30, 10), kInk);
  EXPECT_EQ(b.Pixel(48, 10), kGlow);
  EXPECT_EQ(b.Pixel(49, 10), kInk);
  EXPECT_EQ(b.Pixel(30, 12), kGlow);
  EXPECT_EQ(b.Pixel(30, 13), 0u);
  EXPECT_EQ(b.Pixel(30, 25), 0u);
}

}  // namespace
}  // namespace halvek
