/*
 * Drives the voltbike stage of the game form and checks its grid, steering, speeds, crashes,
 * scoring, rival choices and drawing. The state shared by the helpers and the stage code is the
 * grid: 0 is a free cell, 9 a wall, and i + 1 a cell taken by bike i, with bike 0 the player.
 * Start rebuilds that grid, so Place, Box and direct cell edits come after it. Box reads the
 * bike's position and heading, so it follows Place. Step then runs one frame of a chosen length,
 * and the tests compare bikes, cells, sparks, score and stage with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/arena_fixture.h"

namespace halvek {
namespace {

// Headings index both tables: 0 up, 1 right, 2 down, 3 left, with y growing downwards. Opposites
// are two apart, so (d + 2) % 4 is the reverse of d.
constexpr int kDX[4] = {0, 1, 0, -1};
constexpr int kDY[4] = {-1, 0, 1, 0};

// Pixel centre of a grid column. The right wall, column 87, lies at 100 + 9.3 * 87 = 909.1, the
// literal used in the wall crash test.
double CentreX(int x) {
  return 100 + 9.3 * x;
}
double CentreY(int y) {
  return 105 + 9.8 * y;
}

class VoltbikeArena : public ArenaTest {
 protected:
  // The level goes in between the two calls because EnterSector builds the race, including the
  // number of rivals, from the level it finds.
  void Start(int level, std::uint64_t seed = 1) {
    form->FRandom.Seed(seed);
    form->StartNewGame();
    form->FLevel = level;
    form->EnterSector(0);
  }
  TVoltbike& Bike(int i) { return form->FVoltbikes[i]; }
  std::int32_t& Cell(int x, int y) { return form->FVoltbikeGrid[x][y]; }

  // Moves a bike's head elsewhere, leaving no trail behind.
  void Place(int i, int x, int y, int dir) {
    TVoltbike& b = Bike(i);
    // Only the current head cell is freed, so a bike that has already moved would leave its older
    // cells marked. A dead bike's cell is kept.
    if (b.Alive) Cell(b.X, b.Y) = 0;
    b.Alive = true;
    b.X = x;
    b.Y = y;
    b.Dir = dir;
    b.MoveAcc = 0;
    Cell(x, y) = i + 1;
  }
  // Blocks every direction open to the bike (all but the reverse) with value.
  void Box(int i, std::int32_t value) {
    // The bike must stand inside the walls, since its neighbours are looked up with no range
    // check.
    const TVoltbike& b = Bike(i);
    for (int d = 0; d < 4; ++d) {
      if (d == (b.Dir + 2) % 4) continue;
      const int x = b.X + kDX[d], y = b.Y + kDY[d];
      // Cells already taken keep their value, so a wall next to the bike stays 9 whatever blocker
      // is asked for.
      if (Cell(x, y) == 0) Cell(x, y) = value;
    }
  }
  void Step(double dt) { form->UpdateVoltbikes(dt); }

  // Sparks are born in the step that made them, so all are still at their origin.
  bool AllSparksAt(double x, double y, TColor color) const {
    // With no active spark the loop finds nothing to reject and the result is true, so callers
    // also check that ActiveSparks() is 30.
    for (const TParticle& p : form->FParticles) {
      if (!p.Active) continue;
      if (std::abs(p.X - x) > 1e-9 || std::abs(p.Y - y) > 1e-9 || p.Color != color) return false;
    }
    return true;
  }
};

TEST_F(VoltbikeArena, SetUpBuildsWalledGridAndPlayerBike) {
  Start(1);
  // If the set-up did not clear the inside, this cell would be counted as a third marked one
  // below.
  Cell(40, 40) = 3;  // left over from an earlier visit
  form->FStage = stHub;
  form->EnterSector(0);

  EXPECT_EQ(form->FStage, stVoltbikes);
  int walls = 0, marked = 0;
  for (int x = 0; x < kVoltbikeCols; ++x)
    for (int y = 0; y < kVoltbikeRows; ++y) {
      const bool border = x == 0 || x == 87 || y == 0 || y == 61;
      if (border) {
        EXPECT_EQ(Cell(x, y), 9) << x << "," << y;
        ++walls;
      } else if (Cell(x, y) != 0) {
        ++marked;
      }
    }
  // Two full rows of 88 cells hold the corners; the two sides add the 60 rows between them, 296 in
  // all.
  EXPECT_EQ(walls, 2 * 88 + 2 * 60);
  EXPECT_EQ(marked, 2);  // the two heads

  const TVoltbike& p = Bike(0);
  EXPECT_TRUE(p.Alive);
  EXPECT_TRUE(p.IsPlayer);
  EXPECT_EQ(p.X, 16);
  EXPECT_EQ(p.Y, 31);
  EXPECT_EQ(p.Dir, 1);
  EXPECT_EQ(p.MoveAcc, 0);
  EXPECT_EQ(p.HeadColor, 0x0F6EA0u);
  EXPECT_EQ(p.BurstColor, 0x5AF5FFu);
  EXPECT_EQ(Cell(16, 31), 1);
}

struct RivalRowsCase {
  int level;
  int rows[3];  // 0: that rival is not in the race
};

TEST_F(VoltbikeArena, RivalsStartInEvenlySpacedRowsByLevel) {
  // The rows match 62 / (rivals + 1), cut to a whole number before multiplying: two rivals give 62
  // / 3 = 20, then 40 rather than 41. Level 6 shows that the count stops at three.
  const RivalRowsCase cases[] = {
      {1, {31, 0, 0}}, {2, {20, 40, 0}}, {3, {15, 30, 45}}, {6, {15, 30, 45}}};
  for (const RivalRowsCase& c : cases) {
    SCOPED_TRACE(c.level);
    Start(c.level);
    for (int i = 1; i <= 3; ++i) {
      const TVoltbike& r = Bike(i);
      EXPECT_FALSE(r.IsPlayer);
      EXPECT_EQ(r.Alive, c.rows[i - 1] != 0) << i;
      if (!r.Alive) continue;
      EXPECT_EQ(r.X, 72);
      EXPECT_EQ(r.Y, c.rows[i - 1]);
      EXPECT_EQ(r.Dir, 3);
      EXPECT_EQ(r.HeadColor, 0xA05F0Au);
      EXPECT_EQ(r.BurstColor, 0xFFD73Cu);
      EXPECT_EQ(Cell(72, r.Y), i + 1);
    }
    int heads = 0;
    // Counts the whole start column, so a mark left by a rival that is not racing would show up
    // too.
    for (int y = 1; y <= 60; ++y) heads += Cell(72, y) != 0;
    EXPECT_EQ(heads, c.level < 3 ? c.level : 3);
  }
}

struct SteerCase {
  int dir;
  bool up, right, down, left;
  int expected;
};

TEST_F(VoltbikeArena, SteeringTakesFirstHeldKeyThatDoesNotReverse) {
  // The keys are tried in the order up, right, down, left, which is also the field order here.
  // Keys() takes left, right, up, down instead.
  const SteerCase cases[] = {
      {1, false, false, false, true, 1},   // only the reverse key: no change
      {1, true, false, false, true, 0},    // up wins over the ignored left
      {1, false, false, true, true, 2},    // down, left ignored
      {0, false, false, true, true, 3},    // down would reverse, left is next
      {3, true, true, true, false, 0},     // up first in priority
      {2, true, true, false, false, 1},    // up reverses, right is next
      {2, false, false, false, false, 2},  // nothing held
  };
  for (const SteerCase& c : cases) {
    Start(1);
    Bike(0).Dir = c.dir;
    Keys(c.left, c.right, c.up, c.down);
    // A frame of zero length reads the keys but moves nobody, so only the heading can change.
    Step(0);
    EXPECT_EQ(Bike(0).Dir, c.expected)
        << "from " << c.dir << " keys " << c.up << c.right << c.down << c.left;
  }
}

TEST_F(VoltbikeArena, TurboFollowsFireWhileThePlayerRuns) {
  Start(1);
  Keys(false, false, false, false, true);
  Step(0);
  EXPECT_TRUE(form->FVoltbikeTurbo);
  Keys(false, false, false, false, false);
  Step(0);
  EXPECT_FALSE(form->FVoltbikeTurbo);

  Keys(false, false, false, false, true);
  // Turbo is already off here and fire is held, so the next step shows that a dead player cannot
  // switch it on.
  Bike(0).Alive = false;
  Step(0);
  EXPECT_FALSE(form->FVoltbikeTurbo);
}

struct SpeedCase {
  int level;
  bool turbo;
  int bike;
  double cellsPerSecond;
};

TEST_F(VoltbikeArena, SpeedsDependOnLevelAndTurbo) {
  // The player's figures fit 22 + 1.2 * level, plus 16 with turbo; the rivals' fit 21 + 1.5 *
  // level. The row for bike 3 holds turbo to show that rivals gain nothing from it: 21 + 4.5 =
  // 25.5.
  const SpeedCase cases[] = {
      {1, false, 0, 23.2}, {1, true, 0, 39.2}, {1, false, 1, 22.5}, {3, false, 0, 25.6},
      {3, true, 0, 41.6},  {3, true, 3, 25.5}, {5, false, 2, 28.5},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " bike " << c.bike);
    Start(c.level);
    Keys(false, false, false, false, c.turbo);
    Step(0.01);  // less than a cell for everyone: only the progress grows
    EXPECT_NEAR(Bike(c.bike).MoveAcc, c.cellsPerSecond * 0.01, 1e-12);
  }
}

TEST_F(VoltbikeArena, PartialCellsCarryOverBetweenFrames) {
  Start(1);
  for (int f = 0; f < 10; ++f) Step(0.01);  // 10 x 0.232 cells
  EXPECT_EQ(Bike(0).X, 18);
  EXPECT_NEAR(Bike(0).MoveAcc, 0.32, 1e-9);
  EXPECT_EQ(Cell(17, 31), 1);
  EXPECT_EQ(Cell(18, 31), 1);
}

TEST_F(VoltbikeArena, TurboFrameTakesTwoStepsWithThatFramesHeading) {
  Start(1);
  Keys(false, false, false, false, true);
  Step(0.05);  // 1.96 cells
  EXPECT_EQ(Bike(0).X, 17);
  EXPECT_NEAR(Bike(0).MoveAcc, 0.96, 1e-9);

  Keys(false, false, true, false, true);
  // The 0.96 left over plus 39.2 * 0.05 = 1.96 makes 2.92, so two whole steps are taken and 0.92
  // is kept.
  Step(0.05);  // 2.92 cells, both upwards
  EXPECT_EQ(Bike(0).X, 17);
  EXPECT_EQ(Bike(0).Y, 29);
  EXPECT_EQ(Cell(17, 30), 1);
  EXPECT_EQ(Cell(17, 29), 1);
  EXPECT_NEAR(Bike(0).MoveAcc, 0.92, 1e-9);
}

TEST_F(VoltbikeArena, TwoTurnsWithinOneCellReverseIntoOwnTrail) {
  Start(1);
  // 23.2 * 0.05 = 1.16 cells, which leaves 0.16. The next frame adds 0.232 and stays below one
  // cell, so the turn up happens without a move.
  Step(0.05);  // one step right, to (17, 31)
  ASSERT_EQ(Bike(0).X, 17);
  Keys(false, false, true, false);
  Step(0.01);  // no step, but now heading up
  ASSERT_EQ(Bike(0).Dir, 0);
  ASSERT_EQ(Bike(0).X, 17);
  Keys(true, false, false, false);
  // Reversal is judged against the current heading, not the last move made. The bike stays at (17,
  // 31), while the sparks appear on the cell it ran into.
  Step(0.05);  // left is allowed from up: back into (16, 31)

  EXPECT_FALSE(Bike(0).Alive);
  EXPECT_EQ(Bike(0).X, 17);
  EXPECT_EQ(Bike(0).Y, 31);
  EXPECT_EQ(form->FLives, 2);
  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_EQ(ActiveSparks(), 30);
  EXPECT_TRUE(AllSparksAt(CentreX(16), CentreY(31), 0x5AF5FF));
}

TEST_F(VoltbikeArena, WallCrashSparksOnTheWallCell) {
  Start(1);
  Place(0, 86, 10, 1);
  Step(0.05);
  EXPECT_FALSE(Bike(0).Alive);
  EXPECT_EQ(Bike(0).X, 86);
  EXPECT_EQ(ActiveSparks(), 30);
  EXPECT_TRUE(AllSparksAt(909.1, 203, 0x5AF5FF));
  EXPECT_EQ(form->FLives, 2);
  EXPECT_EQ(form->FStageClearText, std::string("DE-RESSED - TRY AGAIN"));
}

TEST_F(VoltbikeArena, PlayerTakesAContestedCellFirst) {
  Start(1);
  Place(0, 40, 31, 1);
  Place(1, 42, 31, 3);
  // 4 would be bike 3's mark, and that bike does not race at level 1, so it cannot be confused
  // with either bike here.
  Box(1, 4);  // up and down closed: the rival can only aim left
  Cell(41, 31) = 0;
  // Both bikes cover just over one cell. The player marks (41, 31) first, and the rival then finds
  // all three of its ways taken.
  Step(0.05);

  EXPECT_TRUE(Bike(0).Alive);
  EXPECT_EQ(Bike(0).X, 41);
  EXPECT_EQ(Cell(41, 31), 1);
  EXPECT_FALSE(Bike(1).Alive);
  EXPECT_EQ(Bike(1).X, 42);
  EXPECT_EQ(form->FScore, 350 + 1000);
  EXPECT_EQ(form->FStage, stStageClear);
}

TEST_F(VoltbikeArena, AdjacentHeadsTheFirstToMoveCrashes) {
  // The player moves first, runs into the rival's marked head and spares it.
  Start(2);
  Place(0, 40, 31, 1);
  Place(1, 41, 31, 3);
  Step(0.05);
  EXPECT_FALSE(Bike(0).Alive);
  EXPECT_EQ(Bike(0).X, 40);
  EXPECT_TRUE(Bike(1).Alive);
  EXPECT_EQ(Cell(41, 31), 2);
  EXPECT_EQ(ActiveSparks(), 30);
  EXPECT_TRUE(AllSparksAt(CentreX(41), CentreY(31), 0x5AF5FF));
}

TEST_F(VoltbikeArena, PlayerCrashStopsTheFrame) {
  Start(3);
  Place(0, 86, 10, 1);
  // If the frame went on, this rival's crash would add 350 points and 30 more sparks, which the
  // checks below would catch.
  Box(1, 4);  // rival 1 would crash if it moved
  Step(0.05);

  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_EQ(form->FLives, 2);
  EXPECT_EQ(form->FScore, 0);
  EXPECT_EQ(ActiveSparks(), 30);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(Bike(i).Alive) << i;
    EXPECT_EQ(Bike(i).X, 72) << i;
    // Zero progress shows that the rivals were not even advanced, rather than just being short of
    // a full cell.
    EXPECT_EQ(Bike(i).MoveAcc, 0) << i;
  }
}

TEST_F(VoltbikeArena, PlayerCrashWithNoRivalLeftIsNoWin) {
  Start(1);
  // Clearing the flag by hand pays no points and ends nothing, so the stage is still running when
  // the player crashes.
  Bike(1).Alive = false;
  Place(0, 86, 10, 1);
  Step(0.05);
  EXPECT_EQ(form->FStageClearText, std::string("DE-RESSED - TRY AGAIN"));
  EXPECT_FALSE(form->FQuadCleared[0]);
  EXPECT_EQ(form->FScore, 0);
}

struct RivalCrashCase {
  const char* what;
  int x, y, dir;
  std::int32_t blocker;
};

TEST_F(VoltbikeArena, RivalCrashPaysWhateverItHits) {
  const RivalCrashCase cases[] = {
      {"player trail", 40, 10, 3, 1},
      {"own trail", 40, 10, 3, 2},
      {"other rival's trail", 40, 10, 3, 3},
      {"wall", 1, 1, 3, 9},  // the corner: only the cell below needs closing
  };
  for (const RivalCrashCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Level 2 leaves a second rival in the race, so the sector goes on and the score is the 350
    // for the crash alone.
    Start(2);
    Place(1, c.x, c.y, c.dir);
    Box(1, c.blocker);
    Step(0.05);

    EXPECT_FALSE(Bike(1).Alive);
    EXPECT_EQ(Bike(1).X, c.x);
    EXPECT_EQ(Bike(1).Y, c.y);
    EXPECT_EQ(form->FScore, 350);
    EXPECT_TRUE(Bike(2).Alive);
    EXPECT_EQ(form->FStage, stVoltbikes);
    EXPECT_EQ(ActiveSparks(), 30);
    // The sparks mark the cell it turned into, one of the three it could take.
    bool onTarget = false;
    // With every way blocked the test does not fix which one the rival picks, so it accepts any of
    // the three, but all sparks must share one cell.
    for (int d = 0; d < 4; ++d)
      if (d != (c.dir + 2) % 4)
        onTarget |= AllSparksAt(CentreX(c.x + kDX[d]), CentreY(c.y + kDY[d]), 0xFFD73C);
    EXPECT_TRUE(onTarget);
  }
}

TEST_F(VoltbikeArena, LastRivalCrashClearsTheSectorInThatStep) {
  Start(2);
  // Taken out without a crash, so the expected score holds one 350 and the 1000 for clearing the
  // sector.
  Bike(2).Alive = false;
  Place(1, 40, 10, 3);
  Box(1, 1);
  Step(0.05);

  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_EQ(form->FStageClearText, std::string("VOLTBIKES CLEARED"));
  EXPECT_TRUE(form->FQuadCleared[0]);
  EXPECT_EQ(form->FScore, 350 + 1000);
  EXPECT_TRUE(Bike(0).Alive);
}

TEST_F(VoltbikeArena, FirstRivalStepSplitsThreeWayTie) {
  // Up, down and left each see the 28-cell limit at the start of level 1.
  constexpr int kTrials = 4000;
  int up = 0, down = 0, left = 0;
  for (int seed = 1; seed <= kTrials; ++seed) {
    Start(1, seed);
    Step(0.05);
    const TVoltbike& r = Bike(1);
    ASSERT_TRUE(r.Alive);
    if (r.X == 72 && r.Y == 30)
      ++up;
    else if (r.X == 72 && r.Y == 32)
      ++down;
    else if (r.X == 71 && r.Y == 31)
      ++left;
    else
      FAIL() << "rival went to " << r.X << "," << r.Y;
  }
  // The shares fit a scan in the order up, down, left in which a tie replaces the current choice
  // one time in four. Up survives two ties, 3/4 * 3/4 = 9/16; down wins one and survives one, 1/4
  // * 3/4 = 3/16; left wins the last, 1/4. With 4000 trials, 0.03 is almost four standard
  // deviations.
  EXPECT_NEAR(up / double(kTrials), 9.0 / 16, 0.03);
  EXPECT_NEAR(down / double(kTrials), 3.0 / 16, 0.03);
  EXPECT_NEAR(left / double(kTrials), 1.0 / 4, 0.03);
}

TEST_F(VoltbikeArena, RivalDrawsRandomNumbersOnlyOnTies) {
  struct TCase {
    const char* what;
    int x, y;
    int draws;
    int dir;  // -1: any
  };
  // Views are counted in free cells and capped at 28. From (20, 10) there are 9 cells above and 19
  // to the left, while the 50 below count as 28. A number is drawn only when a view equals the
  // best one so far.
  const TCase cases[] = {
      // up 9, down 28, left 19: the longest view wins outright.
      {"no tie", 20, 10, 0, 2},
      // up 19, down 28, left 28: only left ties.
      {"one tie", 40, 20, 1, -1},
      {"three-way tie", 72, 31, 2, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(1);
    Place(1, c.x, c.y, 3);
    // A copy taken after the set-up, so numbers drawn while building the race do not matter.
    // Advanced by the expected draws, it must give the same next value as the game's own
    // generator.
    TRandom expected = form->FRandom;
    Step(0.05);
    ASSERT_TRUE(Bike(1).Alive);
    if (c.dir >= 0) {
      EXPECT_EQ(Bike(1).Dir, c.dir);
    }
    for (int i = 0; i < c.draws; ++i) expected.Next();
    EXPECT_EQ(form->FRandom.Next(), expected.Next());
  }
}

// ---- scene ----

class VoltbikeScene : public VoltbikeArena {
 protected:
  TBitmap bitmap{kPlayfieldWidth, kPlayfieldHeight};

  void SetUp() override {
    Start(1);
    // Dead bikes get no head box, which would otherwise paint over the trail cells under test.
    for (TVoltbike& b : form->FVoltbikes) b.Alive = false;  // trails only
    for (int x = 1; x <= 86; ++x)
      for (int y = 1; y <= 60; ++y) Cell(x, y) = 0;
  }
  void Draw() { form->DrawVoltbikeScene(bitmap.Canvas()); }
};

struct TrailCellCase {
  int x, y;
  std::int32_t value;
  // The boxes match centre - 3 and centre + 4, with halves rounded to the even number. A centre of
  // 146.5 gives 143.5 -> 144 and 150.5 -> 150, six pixels wide; 239.5 gives 236 and 244, eight
  // wide.
  int left, top, right, bottom;  // filled: left <= px < right, top <= py < bottom
  TColor color;
};

TEST_F(VoltbikeScene, TrailCellsAreFilledWithRoundedEdges) {
  const TrailCellCase cases[] = {
      {1, 1, 1, 106, 112, 113, 119, 0x50F5FF},    // 109.3, 114.8
      {3, 30, 2, 125, 396, 132, 403, 0xFFCD32},   // 127.9, 399
      {5, 30, 1, 144, 396, 150, 403, 0x50F5FF},   // 146.5: both edges halve down
      {15, 30, 3, 236, 396, 244, 403, 0xFFCD32},  // 239.5: both halve up
      {10, 60, 4, 190, 690, 197, 697, 0xFFCD32},  // 193, 693
      {86, 60, 1, 897, 690, 904, 697, 0x50F5FF},
  };
  for (const TrailCellCase& c : cases) Cell(c.x, c.y) = c.value;
  Draw();
  for (const TrailCellCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.x << "," << c.y);
    // The loops reach one pixel past each side, and that rim must still be 0, so a fill that is
    // too large fails as well as one that is too small.
    for (int py = c.top - 1; py <= c.bottom; ++py)
      for (int px = c.left - 1; px <= c.right; ++px) {
        const bool inside = px >= c.left && px < c.right && py >= c.top && py < c.bottom;
        ASSERT_EQ(bitmap.Pixel(px, py), inside ? c.color : 0u) << px << "," << py;
      }
  }
}

TEST_F(VoltbikeScene, WallAndFreeCellsAreNotFilled) {
  // Wall cells carry a value but are left to the border.
  Draw();
  // Only the wall cells are non-zero here, so either trail colour anywhere in the bitmap would
  // mean a wall or a free cell had been filled.
  for (int y = 0; y < kPlayfieldHeight; ++y)
    for (int x = 0; x < kPlayfieldWidth; ++x) {
      const TColor p = bitmap.Pixel(x, y);
      ASSERT_NE(p, 0xFFCD32u) << x << "," << y;
      ASSERT_NE(p, 0x50F5FFu) << x << "," << y;
    }
}

class VoltbikeOutlines : public VoltbikeArena {
 protected:
  TBitmap bitmap{kPlayfieldWidth, kPlayfieldHeight};

  bool AnyPixel(int x0, int y0, int x1, int y1, TColor color) const {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (bitmap.Pixel(x, y) == color) return true;
    return false;
  }
};

TEST_F(VoltbikeOutlines, BorderHeadsAndHint) {
  Start(3);
  Bike(2).Alive = false;  // destroyed: its trail stays but no head box
  form->DrawVoltbikeScene(bitmap.Canvas());

  // Border core on each side, away from the corners.
  EXPECT_TRUE(AnyPixel(500, 103, 520, 107, 0x46C3FF));
  // The border runs through the centres of the wall cells: x 100 and 909.1, y 105 and 702.8. Each
  // probe reaches about two pixels to either side of its line.
  EXPECT_TRUE(AnyPixel(907, 400, 911, 420, 0x46C3FF));
  EXPECT_TRUE(AnyPixel(500, 701, 520, 705, 0x46C3FF));
  EXPECT_TRUE(AnyPixel(98, 400, 102, 420, 0x46C3FF));

  // Head boxes: the white core 5 pixels right of the head centre.
  for (int i = 0; i < 4; ++i) {
    const TVoltbike& b = Bike(i);
    const int rx = static_cast<int>(std::nearbyint(CentreX(b.X) + 5));
    const int cy = static_cast<int>(std::nearbyint(CentreY(b.Y)));
    EXPECT_EQ(AnyPixel(rx - 1, cy - 1, rx + 1, cy + 1, 0xFFFFFF), b.Alive.load()) << i;
  }
  // Bike 2 started at (72, 30), and its mark is still in the grid, so that cell is filled in the
  // rivals' trail colour.
  EXPECT_EQ(bitmap.Pixel(static_cast<int>(std::nearbyint(CentreX(72))),
                         static_cast<int>(std::nearbyint(CentreY(30)))),
            0xFFCD32u);

  // The hint sits centred below the grid.
  EXPECT_TRUE(AnyPixel(300, 725, 724, 745, 0x78BEF0));
  // The allowed span, 300 to 724, is symmetric about x = 512, so text that is shifted or too wide
  // spills into one of the two outer strips.
  EXPECT_FALSE(AnyPixel(0, 725, 299, 745, 0x78BEF0));
  EXPECT_FALSE(AnyPixel(725, 725, 1023, 745, 0x78BEF0));
}

}  // namespace
}  // namespace halvek
