#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/arena_fixture.h"

namespace halvek {
namespace {

constexpr double kPi = std::numbers::pi;

class VyrTowerArena : public ArenaTest {
 protected:
  void SetUp() override { StartOver(); }

  // A fresh form before any sector; tests with a loop start each round with it.
  void StartOver() {
    NewForm();
    form->FRandom.Seed(1234);
    form->FLives = 3;
    form->FNextExtraLife = 15000;
    form->FHighScore = 25000;
  }

  void Enter(int level = 1) {
    form->FLevel = level;
    form->EnterSector(3);
  }

  // An arena with nothing in it that could end the visit by accident: no bugs,
  // none arriving soon, a long invulnerability and a tower that stays shut.
  void EnterQuiet() {
    Enter();
    for (TEnemy& e : form->FEnemies) e.Active = false;
    form->FBugSpawnTimer = 1e9;
    form->FInvulnTimer = 1e9;
    form->FVyrTowerOpen = false;
    form->FVyrTowerOpenTimer = 1e9;
  }
};

TEST_F(VyrTowerArena, SetUpPlacesPlayerTowerAndTimersAndKeepsCooldown) {
  form->FFireCooldown = 0.07;
  Enter();
  EXPECT_EQ(form->FStage, stVyrTower);
  EXPECT_EQ(form->FPlayerX, 512);
  EXPECT_EQ(form->FPlayerY, 650);
  EXPECT_EQ(form->FPlayerAngle, -kPi / 2);
  EXPECT_EQ(form->FInvulnTimer, 1.2);
  EXPECT_TRUE(form->FVyrTowerOpen);
  EXPECT_EQ(form->FVyrTowerOpenTimer, 3.5);
  EXPECT_EQ(form->FBugSpawnTimer, 1.5);
  EXPECT_EQ(form->FFireCooldown, 0.07);
}

TEST_F(VyrTowerArena, StartingSwarmGrowsWithLevelUpToThePool) {
  struct TCase {
    int level;
    int bugs;
  };
  for (TCase c :
       {TCase{1, 14}, TCase{2, 17}, TCase{3, 20}, TCase{9, 38}, TCase{10, 40}, TCase{14, 40}}) {
    SCOPED_TRACE(c.level);
    for (TEnemy& e : form->FEnemies) e = TEnemy{};
    Enter(c.level);
    EXPECT_EQ(ActiveEnemies(), c.bugs);
    // The swarm fills the lowest slots, in the start area, slowly.
    for (int i = 0; i < c.bugs; ++i) {
      const TEnemy& e = form->FEnemies[i];
      ASSERT_TRUE(e.Active);
      EXPECT_GE(e.X, 160);
      EXPECT_LT(e.X, 864);
      EXPECT_GE(e.Y, 140);
      EXPECT_LT(e.Y, 480);
      EXPECT_LE(std::abs(e.VX), 95);
      EXPECT_LE(std::abs(e.VY), 95);
    }
  }
}

TEST_F(VyrTowerArena, StartingBugsDrawXYThenVelocities) {
  form->FRandom.Seed(99);
  TRandom expected;
  expected.Seed(99);
  Enter();
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(i);
    const TEnemy& e = form->FEnemies[i];
    EXPECT_EQ(e.X, 160 + 704 * expected.Real());
    EXPECT_EQ(e.Y, 140 + 340 * expected.Real());
    EXPECT_EQ(e.VX, (expected.Real() - 0.5) * 190);
    EXPECT_EQ(e.VY, (expected.Real() - 0.5) * 190);
  }
}

TEST_F(VyrTowerArena, NewBugIntervalShrinksWithLevelToAFloor) {
  struct TCase {
    int level;
    double interval;
  };
  for (TCase c : {TCase{1, 2.05}, TCase{4, 1.6}, TCase{8, 1.0}, TCase{9, 0.9}, TCase{20, 0.9}}) {
    SCOPED_TRACE(c.level);
    Enter(c.level);
    for (TEnemy& e : form->FEnemies) e.Active = false;
    form->FInvulnTimer = 1e9;
    form->FBugSpawnTimer = 0.01;
    form->UpdateVyrTower(0.02);
    // The overshoot of 0.01 is dropped: the full interval starts again.
    EXPECT_DOUBLE_EQ(form->FBugSpawnTimer, c.interval);
    EXPECT_EQ(ActiveEnemies(), 1);
  }
}

TEST_F(VyrTowerArena, NewBugTakesFirstFreeSlotBelowTheTower) {
  Enter(2);
  form->FInvulnTimer = 1e9;
  form->FEnemies[4].Active = false;
  form->FEnemies[9].Active = false;
  form->FRandom.Seed(5);
  TRandom expected;
  expected.Seed(5);
  form->FBugSpawnTimer = 0;
  form->UpdateVyrTower(0);  // dt 0: the bug is checked where it was placed

  const TEnemy& e = form->FEnemies[4];
  ASSERT_TRUE(e.Active);
  EXPECT_FALSE(form->FEnemies[9].Active);
  const double speed = 15 * 2 + 170;
  EXPECT_EQ(e.X, 512 + 260 * (expected.Real() - 0.5));
  EXPECT_EQ(e.Y, 215 + 120 * expected.Real());
  EXPECT_EQ(e.VX, (expected.Real() - 0.5) * speed);
  EXPECT_EQ(e.VY, (expected.Real() - 0.5) * speed);
  EXPECT_EQ(ActiveEnemies(), 17 - 1);
}

TEST_F(VyrTowerArena, FullPoolRefusesNewBugsWhileTheTimerRunsOn) {
  Enter(10);
  ASSERT_EQ(ActiveEnemies(), 40);
  form->FInvulnTimer = 1e9;
  const TEnemy before = form->FEnemies[0];

  form->FBugSpawnTimer = 0.01;
  form->UpdateVyrTower(0.02);
  EXPECT_EQ(ActiveEnemies(), 40);
  EXPECT_EQ(form->FBugSpawnTimer, 0.9);
  // Nothing was overwritten: slot 0 only moved by its own velocity.
  EXPECT_EQ(form->FEnemies[0].X, before.X + before.VX * 0.02);

  // Once a slot frees up, the next expiry fills it.
  form->FEnemies[17].Active = false;
  form->FBugSpawnTimer = 0.01;
  form->UpdateVyrTower(0.02);
  EXPECT_TRUE(form->FEnemies[17].Active);
  EXPECT_EQ(ActiveEnemies(), 40);
}

TEST_F(VyrTowerArena, DirectionKeysSetFacingAndMoveAtFullSpeed) {
  struct TCase {
    const char* name;
    bool left, right, up, down;
    bool moves;
    double angle;
  };
  const double s = 240 * 0.02;
  const TCase cases[] = {
      {"none", false, false, false, false, false, 0},
      {"left+right", true, true, false, false, false, 0},
      {"up+down", false, false, true, true, false, 0},
      {"all four", true, true, true, true, false, 0},
      {"right", false, true, false, false, true, 0},
      {"left", true, false, false, false, true, kPi},
      {"up", false, false, true, false, true, -kPi / 2},
      {"down", false, false, false, true, true, kPi / 2},
      {"up+right", false, true, true, false, true, -kPi / 4},
      {"up+left", true, false, true, false, true, -3 * kPi / 4},
      {"down+right", false, true, false, true, true, kPi / 4},
      {"down+left", true, false, false, true, true, 3 * kPi / 4},
      {"left+right+up", true, true, true, false, true, -kPi / 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EnterQuiet();
    form->FPlayerX = 400;
    form->FPlayerY = 400;
    Keys(c.left, c.right, c.up, c.down);
    form->UpdateVyrTower(0.02);
    if (!c.moves) {
      EXPECT_EQ(form->FPlayerX, 400);
      EXPECT_EQ(form->FPlayerY, 400);
      EXPECT_EQ(form->FPlayerAngle, -kPi / 2);  // the facing from the set-up survives
      continue;
    }
    EXPECT_DOUBLE_EQ(form->FPlayerAngle, c.angle);
    const double mx = form->FPlayerX - 400, my = form->FPlayerY - 400;
    EXPECT_NEAR(std::hypot(mx, my), s, 1e-9);
    EXPECT_NEAR(mx, std::cos(c.angle) * s, 1e-9);
    EXPECT_NEAR(my, std::sin(c.angle) * s, 1e-9);
  }
}

TEST_F(VyrTowerArena, FacingOutlivesTheMove) {
  EnterQuiet();
  Keys(false, true, true, false);
  form->UpdateVyrTower(0.02);
  Keys(false, false, false, false, true);
  form->UpdateVyrTower(0.02);
  EXPECT_DOUBLE_EQ(form->FPlayerAngle, -kPi / 4);
  ASSERT_EQ(ActiveShots(), 1);
  EXPECT_NEAR(form->FProjs[0].VX, 580 * std::cos(-kPi / 4), 1e-9);
  EXPECT_NEAR(form->FProjs[0].VY, 580 * std::sin(-kPi / 4), 1e-9);
}

TEST_F(VyrTowerArena, FirstShotGoesStraightUpFromAheadOfThePlayer) {
  EnterQuiet();
  Keys(false, false, false, false, true);
  form->UpdateVyrTower(0.02);
  ASSERT_EQ(ActiveShots(), 1);
  const TProj& p = form->FProjs[0];
  EXPECT_TRUE(p.Friendly);
  EXPECT_EQ(p.Bounces, 0);
  EXPECT_NEAR(p.VX, 0, 1e-9);
  EXPECT_EQ(p.VY, -580);
  // Born 14 ahead and already moved once in the frame it was fired.
  EXPECT_NEAR(p.X, 512, 1e-9);
  EXPECT_NEAR(p.Y, 650 - 14 - 580 * 0.02, 1e-9);
  EXPECT_EQ(form->FFireCooldown, 0.14);
}

TEST_F(VyrTowerArena, HeldFireRepeatsOnTheCooldown) {
  form->FFireCooldown = 0.03;  // left over from the previous arena
  EnterQuiet();
  Keys(false, false, false, false, true);
  form->UpdateVyrTower(0.02);
  EXPECT_EQ(ActiveShots(), 0);
  form->UpdateVyrTower(0.02);
  EXPECT_EQ(ActiveShots(), 1);
  form->UpdateVyrTower(0.05);
  form->UpdateVyrTower(0.05);
  EXPECT_EQ(ActiveShots(), 1);  // 0.04 still to go
  form->UpdateVyrTower(0.05);
  EXPECT_EQ(ActiveShots(), 2);
}

TEST_F(VyrTowerArena, FullShotPoolStillRestartsTheCooldown) {
  EnterQuiet();
  for (int i = 0; i < kProjCount; ++i) PlaceShot(i, 300, 400);
  Keys(false, false, false, false, true);
  form->UpdateVyrTower(0.02);
  EXPECT_EQ(ActiveShots(), kProjCount);
  EXPECT_EQ(form->FFireCooldown, 0.14);
}

TEST_F(VyrTowerArena, PlayerNeverLeavesItsArea) {
  struct TCase {
    const char* name;
    bool left, right, up, down;
    double x, y;
  };
  const TCase cases[] = {
      {"left", true, false, false, false, 130, 650},
      {"right", false, true, false, false, 894, 650},
      {"up", false, false, true, false, 512, 120},
      {"down", false, false, false, true, 512, 690},
      {"up+left", true, false, true, false, 130, 120},
      {"down+right", false, true, false, true, 894, 690},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EnterQuiet();
    Keys(c.left, c.right, c.up, c.down);
    for (int frame = 0; frame < 400; ++frame) {
      form->UpdateVyrTower(0.05);
      ASSERT_GE(form->FPlayerX, 130);
      ASSERT_LE(form->FPlayerX, 894);
      ASSERT_GE(form->FPlayerY, 120);
      ASSERT_LE(form->FPlayerY, 690);
    }
    EXPECT_NEAR(form->FPlayerX, c.x, 1e-9);
    EXPECT_NEAR(form->FPlayerY, c.y, 1e-9);
  }
}

TEST_F(VyrTowerArena, TowerOpensAndClosesByTurnsDroppingTheOvershoot) {
  EnterQuiet();
  form->FVyrTowerOpen = true;
  form->FVyrTowerOpenTimer = 3.5;
  // 1/32 s frames: 3.5 s runs out exactly on frame 112; 1.8 s needs 58 frames
  // and 3.2 s needs 103, each rounded up to whole frames.
  const double dt = 1.0 / 32;
  int toggles[4] = {};
  int seen = 0;
  bool open = true;
  for (int frame = 1; frame <= 400 && seen < 4; ++frame) {
    form->UpdateVyrTower(dt);
    if (form->FVyrTowerOpen != open) {
      open = form->FVyrTowerOpen;
      toggles[seen++] = frame;
      // The new phase starts at its full length, whatever the last frame overshot.
      EXPECT_EQ(form->FVyrTowerOpenTimer, open ? 3.2 : 1.8);
    }
  }
  ASSERT_EQ(seen, 4);
  EXPECT_EQ(toggles[0], 112);
  EXPECT_EQ(toggles[1], 112 + 58);
  EXPECT_EQ(toggles[2], 112 + 58 + 103);
  EXPECT_EQ(toggles[3], 112 + 58 + 103 + 58);
  EXPECT_EQ(form->FStage, stVyrTower);
}

TEST_F(VyrTowerArena, ClosedTowerRefusesTheWinUntilItReopens) {
  EnterQuiet();
  form->FPlayerX = 512;
  form->FPlayerY = 175;
  form->FVyrTowerOpenTimer = 0.08;
  form->UpdateVyrTower(0.05);
  EXPECT_EQ(form->FStage, stVyrTower);
  EXPECT_FALSE(form->FQuadCleared[3]);

  form->UpdateVyrTower(0.05);
  EXPECT_TRUE(form->FVyrTowerOpen);
  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_TRUE(form->FQuadCleared[3]);
  EXPECT_EQ(form->FScore, 1500);
  EXPECT_STREQ(form->FStageClearText, "VYR TOWER ACCESSED");
}

TEST_F(VyrTowerArena, TowerEntryNeedsToBeStrictlyInside) {
  struct TCase {
    double x, y;
    bool wins;
  };
  for (TCase c : {TCase{512, 209, false}, TCase{512, 208.99, true}, TCase{478, 175, false},
                  TCase{546, 175, false}, TCase{530, 190, true}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EnterQuiet();
    form->FVyrTowerOpen = true;
    form->FPlayerX = c.x;
    form->FPlayerY = c.y;
    form->UpdateVyrTower(0.02);
    EXPECT_EQ(form->FStage == stStageClear, c.wins);
  }
}

TEST_F(VyrTowerArena, BugContactBeatsReachingTheTowerInTheSameFrame) {
  EnterQuiet();
  form->FInvulnTimer = 0;
  form->FVyrTowerOpen = true;
  form->FPlayerX = 512;
  form->FPlayerY = 175;
  PlaceEnemy(6, 512, 185);
  PlaceEnemy(7, 700, 500, 50, 0);
  PlaceShot(0, 300, 400, 0, -580);
  form->UpdateVyrTower(0.02);

  EXPECT_EQ(form->FLives, 2);
  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_STREQ(form->FStageClearText, "DE-RESSED - TRY AGAIN");
  EXPECT_FALSE(form->FQuadCleared[3]);
  EXPECT_EQ(form->FScore, 0);
  EXPECT_EQ(ActiveSparks(0x5AF5FF), 35);
  EXPECT_EQ(form->FParticles[0].X, 512);
  EXPECT_EQ(form->FParticles[0].Y, 175);
  // The bug stays, and the rest of the step never ran.
  EXPECT_TRUE(form->FEnemies[6].Active);
  EXPECT_EQ(form->FEnemies[7].X, 700);
  EXPECT_EQ(form->FProjs[0].Y, 400);
}

TEST_F(VyrTowerArena, LastDiscLostToABugEndsTheGame) {
  EnterQuiet();
  form->FLives = 1;
  form->FInvulnTimer = 0;
  PlaceEnemy(0, form->FPlayerX + 17.9, form->FPlayerY);
  form->UpdateVyrTower(0.02);
  EXPECT_EQ(form->FStage, stGameOver);
  EXPECT_EQ(form->FLives, 0);
}

TEST_F(VyrTowerArena, ContactNeedsToBeStrictlyCloser) {
  EnterQuiet();
  form->FInvulnTimer = 0;
  PlaceEnemy(0, form->FPlayerX + 18, form->FPlayerY);
  PlaceEnemy(1, form->FPlayerX, form->FPlayerY - 18);
  form->UpdateVyrTower(0.02);
  EXPECT_EQ(form->FStage, stVyrTower);
  EXPECT_EQ(form->FLives, 3);
}

TEST_F(VyrTowerArena, InvulnerablePlayerLetsBugsPassAndCanStillWin) {
  EnterQuiet();
  form->FInvulnTimer = 0.5;
  form->FPlayerX = 512;
  form->FPlayerY = 400;
  PlaceEnemy(0, 500, 400, 100, 0);
  for (int frame = 0; frame < 8; ++frame) form->UpdateVyrTower(0.05);
  EXPECT_EQ(form->FStage, stVyrTower);
  EXPECT_EQ(form->FLives, 3);
  EXPECT_TRUE(form->FEnemies[0].Active);

  form->FVyrTowerOpen = true;
  form->FPlayerY = 175;
  PlaceEnemy(0, 512, 175);
  form->UpdateVyrTower(0.02);
  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_TRUE(form->FQuadCleared[3]);
  EXPECT_EQ(form->FLives, 3);
}

TEST_F(VyrTowerArena, InvulnerabilityEndsInTheFrameItRunsOut) {
  EnterQuiet();
  form->FInvulnTimer = 0.02;
  PlaceEnemy(0, form->FPlayerX, form->FPlayerY);
  form->UpdateVyrTower(0.02);
  EXPECT_EQ(form->FLives, 2);
}

TEST_F(VyrTowerArena, BugsTurnBackOutsideTheirBandWithoutBeingPulledIn) {
  EnterQuiet();
  TEnemy& left = PlaceEnemy(0, 136, 400, -100, 0);
  TEnemy& bottom = PlaceEnemy(1, 600, 684, 0, 100);
  TEnemy& inside = PlaceEnemy(2, 600, 400, -100, 100);
  form->UpdateVyrTower(0.02);
  EXPECT_DOUBLE_EQ(left.X, 134);  // not pulled back to 135
  EXPECT_EQ(left.VX, 100);
  EXPECT_DOUBLE_EQ(bottom.Y, 686);
  EXPECT_EQ(bottom.VY, -100);
  EXPECT_EQ(inside.VX, -100);
  EXPECT_EQ(inside.VY, 100);
}

// Steps the arena and watches every bug against its band, axis by axis.
class VyrTowerBand : public VyrTowerArena {
 protected:
  static constexpr double kMinX = 135, kMaxX = 889, kMinY = 125, kMaxY = 685;

  // The level-10 swarm (the whole pool) at up to 2.5 times its speed, about as
  // fast as new bugs get at high levels, in an arena nothing can end. Slots 0-3
  // sit half a pixel inside each side heading out at 200 px/s, so every run
  // starts with four crossings in its first frame.
  void EnterSwarm() {
    Enter(10);
    form->FBugSpawnTimer = 1e9;
    form->FInvulnTimer = 1e9;
    form->FVyrTowerOpen = false;
    form->FVyrTowerOpenTimer = 1e9;
    for (TEnemy& e : form->FEnemies) {
      e.VX *= 2.5;
      e.VY *= 2.5;
    }
    PlaceEnemy(0, kMinX + 0.5, 300, -200, 0);
    PlaceEnemy(1, kMaxX - 0.5, 500, 200, 0);
    PlaceEnemy(2, 300, kMinY + 0.5, 0, -200);
    PlaceEnemy(3, 700, kMaxY - 0.5, 0, 200);
  }

  void StepWatched(double dt) {
    TEnemy before[kEnemyCount];
    std::copy(std::begin(form->FEnemies), std::end(form->FEnemies), before);
    form->UpdateVyrTower(dt);
    ++frame;
    for (int i = 0; i < kEnemyCount; ++i) {
      const TEnemy& e = form->FEnemies[i];
      if (!e.Active) continue;
      ASSERT_NO_FATAL_FAILURE(WatchAxis(i, 0, before[i].X, e.X, e.VX, kMinX, kMaxX));
      ASSERT_NO_FATAL_FAILURE(WatchAxis(i, 1, before[i].Y, e.Y, e.VY, kMinY, kMaxY));
    }
  }

  static double Depth(double pos, double lo, double hi) {
    return pos < lo ? lo - pos : pos > hi ? pos - hi : 0;
  }

  // Axis 0 is x, 1 is y: a bug in a corner counts on each on its own.
  void WatchAxis(int slot, int axis, double was, double pos, double v, double lo, double hi) {
    const double depth = Depth(pos, lo, hi);
    int& run = framesOut[slot][axis];
    run = depth > 0 ? run + 1 : 0;
    longestOut = std::max(longestOut, run);
    if (depth == 0) return;
    if (Depth(was, lo, hi) == 0) ++crossings;
    ASSERT_TRUE(pos < lo ? v > 0 : v < 0)
        << "frame " << frame << ", slot " << slot << ": outside in "
        << "xy"[axis] << " at " << pos << " and heading further out";
    deepest = std::max(deepest, depth / std::abs(v));
  }

  int frame = 0;
  int framesOut[kEnemyCount][2] = {};  // consecutive frame ends outside, per bug and axis
  int longestOut = 0;
  int crossings = 0;
  double deepest = 0;  // seconds a bug needs at its own speed to get back in
};

TEST_F(VyrTowerBand, BugsOutsideTheBandHeadBackInWhateverTheFrameTimes) {
  struct TCase {
    const char* name;
    double (*dt)(int frame, TRandom& r);
    // A bug that crosses in a frame of length L has moved at most L times its
    // speed past the line, and heading in it covers that again once the frames
    // after add up to L: with fixed frames it is back in on the next frame,
    // otherwise after at most floor(longest frame / shortest frame) more.
    int longestOut;
  };
  const TCase cases[] = {
      {"fixed 1/60 s", [](int, TRandom&) { return 1.0 / 60; }, 1},
      {"fixed 0.05 s", [](int, TRandom&) { return 0.05; }, 1},
      {"uneven 10-24 ms, now and then 50 ms",
       [](int, TRandom& r) { return r.Real() < 0.03 ? 0.05 : 0.010 + 0.014 * r.Real(); }, 1 + 5},
      {"one 50 ms frame first, then 16 ms", [](int f, TRandom&) { return f == 0 ? 0.05 : 0.016; },
       1 + 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    EnterSwarm();
    frame = longestOut = crossings = 0;
    deepest = 0;
    std::fill(&framesOut[0][0], &framesOut[0][0] + 2 * kEnemyCount, 0);
    TRandom r;
    r.Seed(77);
    for (double t = 0; t < 60;) {
      const double dt = c.dt(frame, r);
      ASSERT_NO_FATAL_FAILURE(StepWatched(dt));
      t += dt;
    }
    EXPECT_EQ(form->FStage, stVyrTower);
    EXPECT_GT(crossings, 100);
    EXPECT_LE(longestOut, c.longestOut);
    // Uneven rows did carry some bug deeper than its next step.
    if (c.longestOut > 1) {
      EXPECT_GE(longestOut, 2);
    }
    // Never deeper than one clamped step.
    EXPECT_LE(deepest, 0.05 + 1e-12);
  }
}

TEST_F(VyrTowerBand, BugPlacedFarOutsideTurnsBackOnceAndComesIn) {
  struct TCase {
    const char* name;
    double x, y, vx, vy;
    int framesOut;
  };
  // 75.5 px out at 100 px/s and 1/60 s frames: 45.3 frames to come in, and a
  // bug heading out goes one frame further before it turns.
  const TCase cases[] = {
      {"left, heading in", kMinX - 75.5, 400, 100, 0, 45},
      {"left, heading out", kMinX - 75.5, 400, -100, 0, 47},
      {"below, heading in", 500, kMaxY + 75.5, 0, -100, 45},
      {"below, heading out", 500, kMaxY + 75.5, 0, 100, 47},
      {"below left, heading out on both", kMinX - 75.5, kMaxY + 75.5, -100, 100, 47},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EnterQuiet();
    frame = 0;
    framesOut[0][0] = framesOut[0][1] = 0;
    PlaceEnemy(0, c.x, c.y, c.vx, c.vy);
    int out = 0;
    while (frame < 200) {
      ASSERT_NO_FATAL_FAILURE(StepWatched(1.0 / 60));
      const int now = std::max(framesOut[0][0], framesOut[0][1]);
      if (now == 0) break;
      out = now;
    }
    EXPECT_EQ(out, c.framesOut);
    EXPECT_EQ(std::abs(form->FEnemies[0].VX), std::abs(c.vx));
    EXPECT_EQ(std::abs(form->FEnemies[0].VY), std::abs(c.vy));
  }
}

TEST_F(VyrTowerArena, ShotOverTwoBugsDestroysTheLowerSlotOnly) {
  EnterQuiet();
  PlaceEnemy(3, 400, 300);
  PlaceEnemy(7, 405, 300);
  PlaceShot(0, 402, 310, 0, -100);  // (402, 308) after the move
  form->UpdateVyrTower(0.02);
  EXPECT_FALSE(form->FProjs[0].Active);
  EXPECT_FALSE(form->FEnemies[3].Active);
  EXPECT_TRUE(form->FEnemies[7].Active);
  EXPECT_EQ(form->FScore, 100);
  EXPECT_EQ(ActiveSparks(0xFF6EFF), 10);
  EXPECT_EQ(form->FParticles[0].X, 400);
  EXPECT_EQ(form->FParticles[0].Y, 300);
}

TEST_F(VyrTowerArena, ShotHitsOnlyStrictlyWithinReach) {
  EnterQuiet();
  PlaceEnemy(0, 400, 300);
  PlaceShot(0, 416, 300);
  PlaceShot(1, 400, 284);
  form->UpdateVyrTower(0.02);
  EXPECT_TRUE(form->FEnemies[0].Active);
  EXPECT_EQ(ActiveShots(), 2);
  form->FProjs[0].X = 415.9;
  form->UpdateVyrTower(0.02);
  EXPECT_FALSE(form->FEnemies[0].Active);
  EXPECT_EQ(ActiveShots(), 1);
}

TEST_F(VyrTowerArena, ShotsVanishOnlyBeyondTheFrameAndFlyThroughTheTower) {
  struct TCase {
    const char* name;
    double x, y, vx, vy;
    bool survives;
  };
  const TCase cases[] = {
      {"past left", 121, 400, -100, 0, false},  {"on left", 122, 400, -100, 0, true},
      {"past right", 903, 400, 100, 0, false},  {"on right", 902, 400, 100, 0, true},
      {"past top", 400, 111, 0, -100, false},   {"on top", 400, 112, 0, -100, true},
      {"past bottom", 400, 699, 0, 100, false}, {"on bottom", 400, 698, 0, 100, true},
      {"tower", 512, 180, 0, -100, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EnterQuiet();
    PlaceShot(0, c.x, c.y, c.vx, c.vy);
    form->UpdateVyrTower(0.02);
    EXPECT_EQ(form->FProjs[0].Active, c.survives);
  }
}

TEST_F(VyrTowerArena, HeldFireShotFliesUntilTheTopOfTheFrame) {
  EnterQuiet();
  Keys(false, false, false, false, true);
  form->UpdateVyrTower(0.02);
  Keys(false, false, false, false);
  int frames = 1;
  while (form->FProjs[0].Active && frames < 200) {
    form->UpdateVyrTower(0.02);
    ++frames;
  }
  // From y 636 at 580 px/s, the top of the frame is about 0.9 s away.
  EXPECT_EQ(frames, 46);
}

// The glow primitives draw the scene into a real bitmap.
class VyrTowerScene : public VyrTowerArena {
 protected:
  TColor DrawAndRead(int x, int y) {
    bitmap.SetSize(kPlayfieldWidth, kPlayfieldHeight);
    form->DrawVyrTowerScene(bitmap.Canvas());
    return bitmap.Pixel(x, y);
  }
  int CountInRow(int y, int x0, int x1, TColor color) const {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += bitmap.Pixel(x, y) == color ? 1 : 0;
    return n;
  }
  TBitmap bitmap;
};

TEST_F(VyrTowerScene, OpenTowerIsThickBlueClosedTowerThinRed) {
  EnterQuiet();
  form->FVyrTowerOpen = true;
  EXPECT_EQ(DrawAndRead(470, 175), 0x6EFAFFu);
  EXPECT_EQ(CountInRow(175, 460, 480, 0x6EFAFF), 3);
  EXPECT_EQ(CountInRow(175, 460, 480, 0xFF4646), 0);

  form->FVyrTowerOpen = false;
  DrawAndRead(0, 0);
  EXPECT_EQ(CountInRow(175, 460, 480, 0xFF4646), 2);
  EXPECT_EQ(CountInRow(175, 460, 480, 0x8C1414), 3);
  EXPECT_EQ(CountInRow(175, 460, 480, 0x6EFAFF), 0);
}

TEST_F(VyrTowerScene, FrameBugsAndPlayerAreDrawn) {
  EnterQuiet();
  PlaceEnemy(0, 300, 400);
  EXPECT_EQ(DrawAndRead(300, 400), 0xF55FFFu);   // where the bug's strokes cross
  EXPECT_EQ(bitmap.Pixel(120, 400), 0x46C3FFu);  // frame, left side
  EXPECT_EQ(bitmap.Pixel(503, 650), 0x5FF5FFu);  // player box, left side
  EXPECT_EQ(bitmap.Pixel(512, 650), 0u);         // hollow inside
}

}  // namespace
}  // namespace halvek
