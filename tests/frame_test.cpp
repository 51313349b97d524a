/*
 * Checks what RenderFrame draws for a given game state. Each test sets fields on a form that never
 * went through FormCreate, calls Render, then reads single pixels, counts colours or compares the
 * frame with a reference drawn through the form's own text functions. SameRows demands identical
 * rows, while DrawnOver lets other things share the frame. Render hands back the one bitmap the
 * fixture owns, so a later call changes what an earlier reference shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numbers>

#include "app/form.h"
#include "platform/headless/headless_host.h"
#include "support/alloc_counter.h"

namespace halvek {
namespace {

constexpr TColor kGrid = 0x0A2034;

// Renders into a bitmap of our own, so no window or audio is needed.
class HalvekFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(host);
    form->FBackBuffer = &back;
    form->FHighScore = 25000;
    form->FLevel = 1;
    form->FLives = 3;
  }
  // Members are destroyed in reverse order, so back goes before form. Clearing the pointer first
  // keeps the form's destructor from seeing a bitmap that is gone and that it never owned.
  void TearDown() override { form->FBackBuffer = nullptr; }

  // Stage and time are written straight into the form, so no tick runs between setting a state and
  // drawing it. Copy the result before the next call if both frames are needed.
  const TBitmap& Render(THalvekStage stage, double t) {
    form->FStage = stage;
    form->FGameTime = t;
    form->RenderFrame();
    return back;
  }

  THeadlessHost host;
  std::unique_ptr<TForm1> form;
  TBitmap back{kPlayfieldWidth, kPlayfieldHeight};
};

// Compares rows y0 up to but not including y1 in one memcmp, so both bitmaps must have the same
// width and keep their rows back to back at three bytes a pixel.
bool SameRows(const TBitmap& a, const TBitmap& b, int y0, int y1) {
  return std::memcmp(a.Row(y0), b.Row(y0), static_cast<std::size_t>(y1 - y0) * a.Width() * 3) == 0;
}

int CountColor(const TBitmap& b, TColor c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += b.Pixel(x, y) == c;
  return n;
}

// Every pixel that `expected` sets has the same colour in `frame`.
bool DrawnOver(const TBitmap& frame, const TBitmap& expected) {
  int set = 0;
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x) {
      // Black in the reference means not drawn, so the frame may hold anything there and extra
      // pixels go unnoticed.
      if (expected.Pixel(x, y) == 0) continue;
      ++set;
      if (frame.Pixel(x, y) != expected.Pixel(x, y)) return false;
    }
  // A blank reference would agree with any frame, so it counts as a failure.
  return set > 0;
}

// Scores below ten gain a leading zero (7 gives 07, a high score of 4 gives 04), but levels and
// disc counts do not. Lives of -1 print as 0. A null DiscsText marks the stages without a disc
// count; the whole band is compared, so a count drawn there would fail.
TEST_F(HalvekFrame, ScoreLine) {
  struct TCase {
    std::int32_t Score, High, Level, Lives;
    THalvekStage Stage;
    const char16_t *ScoreText, *HighText, *LevelText, *DiscsText;
  };
  const TCase cases[] = {
      {0, 25000, 1, 3, stHub, u"00", u"HIGH 25000", u"LEVEL 1", u"DISCS 3"},
      {7, 25000, 12, -1, stStageClear, u"07", u"HIGH 25000", u"LEVEL 12", u"DISCS 0"},
      {25000, 25000, 3, 0, stGameOver, u"25000", u"HIGH 25000", u"LEVEL 3", nullptr},
      {123, 4, 0, 3, stAttract, u"123", u"HIGH 04", u"LEVEL 0", nullptr},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Score);
    form->FScore = k.Score;
    form->FHighScore = k.High;
    form->FLevel = k.Level;
    form->FLives = k.Lives;
    const TBitmap& frame = Render(k.Stage, 2.0);
    TBitmap e(kPlayfieldWidth, kPlayfieldHeight);
    TCanvas& c = e.Canvas();
    TForm1::DrawVecTextGlow(c, k.ScoreText, 36, 18, 15, 0x0F5A8C, 0x5FEBFF);
    TForm1::DrawVecTextCentered(c, k.HighText, 18, 12, 0x96C8F0);
    TForm1::DrawVecText(c, k.LevelText, 869, 18, 12, 0xFFDC4B);
    if (k.DiscsText) TForm1::DrawVecText(c, k.DiscsText, 36, 56, 11, 0x5FEBFF);
    // The band above the grid holds the score line and nothing else.
    EXPECT_TRUE(SameRows(frame, e, 0, 90));
  }
}

TEST_F(HalvekFrame, OpeningSweep) {
  // t = 0: x 102..922 (round ends reach two pixels further), width 4, #14FFFF.
  const TBitmap& start = Render(stAttract, 0);
  constexpr TColor kFull = 0x14FFFF;
  for (int y = 382; y <= 385; ++y) EXPECT_EQ(start.Pixel(101, y), kFull) << y;
  EXPECT_EQ(start.Pixel(101, 381), 0u);
  EXPECT_EQ(start.Pixel(101, 386), 0u);
  EXPECT_EQ(start.Pixel(100, 384), kFull);
  // Row 384 is 6 x 64 and carries a grid line, so just past the end of the sweep the background is
  // grid colour and not black.
  EXPECT_EQ(start.Pixel(99, 384), kGrid);
  EXPECT_EQ(start.Pixel(923, 384), kFull);
  EXPECT_EQ(start.Pixel(924, 384), kGrid);
  EXPECT_EQ(start.Pixel(400, 210), 0u);  // no title box yet

  // Halfway: green 217.5 rounds to even (218), width 2, x 51.2..972.8 -> 51..973.
  const TBitmap& half = Render(stAttract, 0.75);
  constexpr TColor kHalf = 0x14DAFF;
  EXPECT_EQ(half.Pixel(60, 383), kHalf);
  EXPECT_EQ(half.Pixel(60, 384), kHalf);
  EXPECT_EQ(half.Pixel(60, 382), 0u);
  EXPECT_EQ(half.Pixel(60, 385), 0u);
  EXPECT_EQ(half.Pixel(50, 384), kHalf);
  EXPECT_EQ(half.Pixel(49, 384), kGrid);
  EXPECT_EQ(half.Pixel(973, 384), kHalf);
  EXPECT_EQ(half.Pixel(974, 384), kGrid);

  // The credit sinks and shrinks: at t = 0.75 it sits at y 450, size 17.5.
  TBitmap e(kPlayfieldWidth, kPlayfieldHeight);
  TForm1::DrawVecTextGlowCentered(e.Canvas(), u"\u00A9 2026 HALVEK GRID WORKS", 450, 17.5, 0x0F5F96,
                                  0x78F5FF);
  EXPECT_TRUE(DrawnOver(half, e));
}

TEST_F(HalvekFrame, TitleScreenFromOneAndAHalfSeconds) {
  // 1.4999 still belongs to the sweep and 1.5 already to the title, so the boundary itself is on
  // the title's side.
  EXPECT_EQ(Render(stAttract, 1.4999).Pixel(400, 210), 0u);

  const TBitmap& title = Render(stAttract, 1.5);
  EXPECT_EQ(title.Pixel(400, 210), 0x50DCFFu);  // box core
  EXPECT_EQ(title.Pixel(400, 212), 0x0F55A0u);  // box glow
  EXPECT_EQ(title.Pixel(101, 383), 0u);         // no sweep
  TBitmap e(kPlayfieldWidth, kPlayfieldHeight);
  TForm1::DrawVecTextGlowCentered(e.Canvas(), u"HALVEK", 238, 36, 0x0F6EB4, 0x8CF5FF);
  TForm1::DrawVecTextCentered(e.Canvas(), u"4 DISCS - VOLTBIKES  ZEL  TANKS  VYR", 645, 11,
                              0x82C3F5);
  EXPECT_TRUE(DrawnOver(title, e));
}

TEST_F(HalvekFrame, TitlePromptBlinksAndCreditPulses) {
  struct TCase {
    double T;
    bool Prompt;
  };
  // frac(1.6 t): 0 and 0.24 hide the prompt, 0.32 and 0.96 show it.
  for (const TCase k :
       {TCase{2.5, false}, TCase{2.65, false}, TCase{2.7, true}, TCase{3.1, true}}) {
    const TBitmap& f = Render(stAttract, k.T);
    // One white pixel in rows 415 to 451 counts as the prompt, so nothing else in that band may be
    // white. At 2.65 the phase is 4.24 and hides it; at 2.7 it is 4.32 and shows it.
    EXPECT_EQ(CountColor(f, 0xFFFFFF, 0, 415, 1024, 452) > 0, k.Prompt) << k.T;
  }
  // sin(3t) = 1 gives (140, 235, 255); sin(3t) = -1 gives (70, 117.5 -> 118, 255).
  constexpr double kPi = std::numbers::pi;
  // 3t is 2.5 pi here and 3.5 pi below, a peak and a trough of the sine at about 2.62 s and 3.67
  // s, both after the title has appeared.
  EXPECT_GT(CountColor(Render(stAttract, 2.5 * kPi / 3), 0x8CEBFF, 0, 705, 1024, 740), 0);
  EXPECT_GT(CountColor(Render(stAttract, 3.5 * kPi / 3), 0x4676FF, 0, 705, 1024, 740), 0);
}

// Grid lines sit on multiples of 64: 960 is 15 x 64 and 704 is 11 x 64. The grid starts at row 90;
// a grid pixel above it would also break the exact comparison in ScoreLine.
TEST_F(HalvekFrame, BackgroundGridOnlyOnMenus) {
  for (THalvekStage stage : {stAttract, stHub}) {
    const TBitmap& f = Render(stage, 2.0);
    EXPECT_EQ(f.Pixel(0, 90), kGrid);
    EXPECT_EQ(f.Pixel(0, 89), 0u);
    EXPECT_EQ(f.Pixel(0, 767), kGrid);
    EXPECT_EQ(f.Pixel(64, 100), kGrid);
    EXPECT_EQ(f.Pixel(960, 100), kGrid);
    EXPECT_EQ(f.Pixel(5, 128), kGrid);
    EXPECT_EQ(f.Pixel(5, 704), kGrid);
    EXPECT_EQ(f.Pixel(5, 127), 0u);
    EXPECT_EQ(CountColor(f, kGrid, 0, 0, 1024, 90), 0);
  }
  for (THalvekStage stage : {stStageClear, stGameOver})
    EXPECT_EQ(CountColor(Render(stage, 2.0), kGrid, 0, 0, 1024, 768), 0);
}

// Cleared takes precedence over selected in colour, while selection still widens the line: box 2
// is both, so it stays green at width 2 when an uncleared selection would be yellow.
TEST_F(HalvekFrame, HubBoxes) {
  form->FQuadCleared[0] = true;
  form->FQuadCleared[2] = true;
  form->FSelectedQuad = 2;
  // frac(3 t) = 0.3: the blink would show yellow on a selected, uncleared box.
  const TBitmap& f = Render(stHub, 2.1);

  constexpr TColor kGreenGlow = 0x0F6423, kGreen = 0x50FF78;
  constexpr TColor kBlueGlow = 0x0F4682, kBlue = 0x46B4F5;
  // Across the left side of each box, at its own height: width 2 is a core of
  // two columns in five of glow, width 1 a core of one in four.
  struct TCase {
    int Left, Y;
    TColor Glow, Core;
    int Width;
  };
  const TCase boxes[] = {
      {100, 285, kGreenGlow, kGreen, 1},  // 0: cleared
      {554, 285, kBlueGlow, kBlue, 1},    // 1
      {100, 500, kGreenGlow, kGreen, 2},  // 2: cleared and selected
      {554, 500, kBlueGlow, kBlue, 1},    // 3
  };
  for (int i = 0; i < 4; ++i) {
    const TCase& b = boxes[i];
    SCOPED_TRACE(i);
    const int x = b.Left;
    if (b.Width == 2) {
      // Index 0 is three columns left of x, so for x = 100 columns 97 and 103 are black, 98, 101
      // and 102 glow, and 99 and 100 are core.
      const TColor profile[] = {0, b.Glow, b.Core, b.Core, b.Glow, b.Glow, 0};
      for (int d = 0; d < 7; ++d) EXPECT_EQ(f.Pixel(x - 3 + d, b.Y), profile[d]) << d;
    } else {
      const TColor profile[] = {0, b.Glow, b.Glow, b.Core, b.Glow, 0};
      for (int d = 0; d < 6; ++d) EXPECT_EQ(f.Pixel(x - 3 + d, b.Y), profile[d]) << d;
    }
  }

  // Labels centred on their own box, in the box's colours; CLEARED under 0 and 2.
  const char16_t* names[] = {u"1. VOLTBIKES", u"2. ZEL CONE", u"3. BATTLE TANKS", u"4. VYR TOWER"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const double cx = i % 2 ? 739 : 285, cy = i < 2 ? 295 : 510;
    TBitmap label(kPlayfieldWidth, kPlayfieldHeight);
    TForm1::DrawVecTextGlow(label.Canvas(), names[i], cx - TForm1::VecTextWidth(names[i], 12) / 2,
                            cy - 24, 12, boxes[i].Glow, boxes[i].Core);
    EXPECT_TRUE(DrawnOver(f, label));
    if (form->FQuadCleared[i]) {
      TBitmap cleared(kPlayfieldWidth, kPlayfieldHeight);
      TForm1::DrawVecText(cleared.Canvas(), u"CLEARED",
                          cx - TForm1::VecTextWidth(u"CLEARED", 10) / 2, cy + 22, 10, kGreen);
      EXPECT_TRUE(DrawnOver(f, cleared));
    } else {
      // For box 1 this area is x 554 to 923 and y 220 to 369. Finding no green there rules out a
      // CLEARED label as well as a green left edge.
      EXPECT_EQ(CountColor(f, kGreen, int(cx) - 185, int(cy) - 75, int(cx) + 185, int(cy) + 75), 0);
    }
  }
}

// The phases are 0.3, 0, 0.15 and 0.9. On a width 1 line column 553 would be glow, so core on both
// columns shows that the selected box keeps its wider line in both halves of the blink.
TEST_F(HalvekFrame, SelectedHubBoxBlinks) {
  form->FSelectedQuad = 1;
  struct TCase {
    double T;
    TColor Core;
  };
  // frac(3 t) above 0.25 is yellow, up to 0.25 blue; width 2 either way.
  for (const TCase k :
       {TCase{2.1, 0xFFF050}, TCase{2.0, 0x46B4F5}, TCase{2.05, 0x46B4F5}, TCase{2.3, 0xFFF050}}) {
    const TBitmap& f = Render(stHub, k.T);
    EXPECT_EQ(f.Pixel(553, 285), k.Core) << k.T;
    EXPECT_EQ(f.Pixel(554, 285), k.Core) << k.T;
  }
}

TEST_F(HalvekFrame, StageClearAndGameOverScreens) {
  form->FStageClearText = "SECTOR SECURED";
  TBitmap e(kPlayfieldWidth, kPlayfieldHeight);
  TForm1::DrawVecTextGlowCentered(e.Canvas(), u"SECTOR SECURED", 350, 16, 0x0F64A0, 0x6EF5FF);
  // These screens have no background grid, so below the score band the text must be the whole
  // picture.
  EXPECT_TRUE(SameRows(Render(stStageClear, 2.0), e, 90, 768));

  // frac(1.6 t): 0.2 at t = 2.0 hides the prompt, 0.52 at t = 2.2 shows it.
  TBitmap over(kPlayfieldWidth, kPlayfieldHeight);
  TForm1::DrawVecTextGlowCentered(over.Canvas(), u"END OF LINE", 310, 22, 0x961414, 0xFF5555);
  EXPECT_TRUE(SameRows(Render(stGameOver, 2.0), over, 90, 768));
  TForm1::DrawVecTextCentered(over.Canvas(), u"PRESS ENTER TO RE-ENTER THE GRID", 390, 13,
                              0xFFFFFF);
  EXPECT_TRUE(SameRows(Render(stGameOver, 2.2), over, 90, 768));
}

TEST_F(HalvekFrame, SparksAreTwoPixelsOnEveryScreen) {
  constexpr TColor kSpark = 0xFF6EFF;
  auto spark = [&](int slot, double x, double y) {
    form->FParticles[slot] = TParticle{true, x, y, 0, 0, 1, kSpark};
  };
  spark(0, 1023.4, 600);  // the second pixel falls outside
  spark(5, 10.5, 600.5);  // halves go to even: (10, 600)
  spark(7, 21.5, 610);    // (22, 610)
  spark(9, -0.6, 620);    // (-1, 620): only pixel 0 shows
  form->FParticles[3] = TParticle{false, 300, 600, 0, 0, 1, kSpark};
  for (THalvekStage stage : {stAttract, stGameOver, stStageClear, stHub}) {
    SCOPED_TRACE(static_cast<int>(stage));
    const TBitmap& f = Render(stage, 2.0);
    EXPECT_EQ(f.Pixel(1023, 600), kSpark);
    EXPECT_NE(f.Pixel(0, 601), kSpark);  // nothing spills into the next row
    EXPECT_EQ(f.Pixel(10, 600), kSpark);
    EXPECT_EQ(f.Pixel(11, 600), kSpark);
    EXPECT_EQ(f.Pixel(22, 610), kSpark);
    EXPECT_EQ(f.Pixel(23, 610), kSpark);
    EXPECT_EQ(f.Pixel(0, 620), kSpark);
    // Slots 0 and 9 each lose a pixel at an edge, slots 5 and 7 show both, and slot 3 is switched
    // off by its first field: 1 + 1 + 2 + 2 = 6.
    EXPECT_EQ(CountColor(f, kSpark, 0, 590, 1024, 630), 6);
  }
}

TEST_F(HalvekFrame, ShotsOnlyInShootingArenas) {
  struct TCase {
    THalvekStage Stage;
    bool Drawn;
  };
  const TCase cases[] = {{stZelCone, true},    {stTanks, true},    {stVyrTower, true},
                         {stVoltbikes, false}, {stHub, false},     {stStageClear, false},
                         {stAttract, false},   {stGameOver, false}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.Stage));
    // Slots 4 and 9 are still filled from the previous case and would otherwise be in the
    // reference frame too.
    for (TProj& p : form->FProjs) p = TProj{};
    TBitmap without(kPlayfieldWidth, kPlayfieldHeight);
    Render(k.Stage, 2.0);
    std::memcpy(without.Data(), back.Data(), back.SizeBytes());

    form->FProjs[4] = TProj{true, true, 40, 420, 0, 0, 0, 1};
    form->FProjs[9] = TProj{true, false, 60, 420, 0, 0, 0, 1};
    const TBitmap& with = Render(k.Stage, 2.0);
    EXPECT_EQ(!SameRows(with, without, 0, 768), k.Drawn);
    if (k.Drawn) {
      // The top side of the 6x6 outline: core rows 416-417, glow around.
      EXPECT_EQ(with.Pixel(40, 417), 0xFFFFFFu);
      EXPECT_EQ(with.Pixel(40, 419), 0x0F78A0u);
      EXPECT_EQ(with.Pixel(60, 417), 0xFF5A5Au);
      EXPECT_EQ(with.Pixel(60, 419), 0x961414u);
    }
  }
}

// The text is set before the watch exists, so storing it is not counted. A shot and a spark are
// filled in so that drawing them is covered, and the two times fall on either side of the attract
// screen's switch at 1.5 s.
TEST_F(HalvekFrame, RendersWithoutAllocating) {
  form->FStageClearText = "VOLTBIKES CLEARED";
  form->FProjs[0] = TProj{true, true, 300, 300, 0, 0, 0, 1};
  form->FParticles[0] = TParticle{true, 200, 200, 0, 0, 1, 0xFFFFFF};
  for (THalvekStage stage :
       {stAttract, stHub, stVoltbikes, stZelCone, stTanks, stVyrTower, stStageClear, stGameOver}) {
    for (double t : {0.3, 2.0}) {
      test_support::TAllocWatch watch;
      Render(stage, t);
      EXPECT_EQ(test_support::AllocationsWhileArmed(), 0u) << static_cast<int>(stage);
    }
  }
}

}  // namespace
}  // namespace halvek
