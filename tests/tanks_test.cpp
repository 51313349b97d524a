/*
 * Tests the tank arena by setting a form's state by hand, running UpdateTanks for a chosen time
 * step and comparing the result with worked-out numbers. Enter starts a game and goes into sector
 * 2; BareArena then swaps the tanks for a single silent one, and PlaceTank and PlaceShell add what
 * a case needs. Within a step the player goes first, then the tanks, then the shells, the last two
 * in slot order, and many expected values depend on that. The closing tests go through UpdateGame
 * and DrawTanksScene instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/arena_fixture.h"

namespace halvek {
namespace {

constexpr double kPi = std::numbers::pi;
// Colour of the sparks from both a teleport and a lost life, so the tests tell the two apart by
// number: 15 for a teleport, 35 for a life.
constexpr TColor kCyan = 0x5AF5FF;

class TanksArena : public ArenaTest {
 protected:
  void SetUp() override {
    // A fixed seed makes every run draw the same numbers; tests that predict a draw seed again
    // themselves.
    form->FRandom.Seed(7);
    form->StartNewGame();
  }

  // A fresh game at the given level, straight into the arena with no key held.
  void Enter(int level) {
    // A new game brings back the score and the three lives, so a loop can call this once per case.
    // The level has to be set before EnterSector, which chooses the number and kind of tanks from
    // it.
    form->StartNewGame();
    Keys(false, false, false, false);
    form->FLevel = level;
    form->EnterSector(2);
  }

  // The arena with its tanks replaced by one that never fires, parked in the
  // far corner so the sector is not won by accident.
  void BareArena() {
    Enter(1);
    for (TEnemy& e : form->FEnemies) e.Active = false;
    // Slot 7 stays clear of the lower slots that the tests fill with tanks of their own.
    PlaceTank(7, 848, 609);
  }

  // Puts a tank in the slot heading left, with a fire timer too long to run out in a test. The
  // returned reference is the pool slot itself, so a test can adjust the tank and later read from
  // it what UpdateTanks did.
  TEnemy& PlaceTank(int slot, double x, double y, bool heavy = false) {
    TEnemy& e = PlaceEnemy(slot, x, y);
    e.Heavy = heavy;
    e.Angle = kPi;
    e.FireTimer = 1e9;
    e.HP = heavy ? 2 : 1;
    return e;
  }

  TProj& PlaceShell(int slot, bool friendly, double x, double y, double vx, double vy,
                    int bounces) {
    TProj& p = PlaceShot(slot, x, y, vx, vy);
    // PlaceShot marks each shot as the player's, so the side has to be set after it.
    p.Friendly = friendly;
    p.Bounces = bounces;
    // The same lifetime a fired shell starts with.
    p.Life = 2.2;
    return p;
  }
};

// ---- the wall test ----

struct TMazeCase {
  const char* name;
  // The tested square is centred on x, y and reaches half to each side, so its full width is 2 *
  // half.
  double x, y, half;
  bool blocked;
};

TEST_F(TanksArena, MazeBlockedOnTheRealMaze) {
  Enter(1);
  // Cells are 56 wide and 52 high from the corner (92, 115), so column 6 starts at 92 + 6 * 56 =
  // 428 and row 2 at 115 + 2 * 52 = 219. An edge lying exactly on a boundary belongs to the cell
  // to the right or below: 414 + 14 = 428 is already in column 6, while 498 - 14 = 484 is in
  // column 7.
  const TMazeCase cases[] = {
      {"open cell (1,5)", 176, 401, 14, false},
      {"border cell (0,0)", 120, 141, 14, true},
      {"teleporter cell", 512, 401, 14, false},
      // Cell (6,1) is wall, (5,1) open: x 428 belongs to column 6.
      {"right edge exactly on a wall column", 414, 193, 14, true},
      {"right edge just short of it", 413.999, 193, 14, false},
      // Column 7 of row 1 is open; its left edge 484 is not part of column 6.
      {"left edge exactly on a wall's right edge", 498, 193, 14, false},
      {"left edge just inside the wall", 497.999, 193, 14, true},
      // Cell (2,2) is wall, (2,1) open: y 219 belongs to row 2.
      {"bottom edge exactly on a wall row", 232, 205, 14, true},
      {"bottom edge just short of it", 232, 204.999, 14, false},
      {"top edge exactly on the border's bottom", 232, 181, 14, false},
      {"top edge just inside the border", 232, 180.999, 14, true},
      {"shell-sized square in a corridor", 152, 171, 3, false},
  };
  for (const TMazeCase& c : cases) {
    EXPECT_EQ(form->MazeBlocked(c.x, c.y, c.half), c.blocked) << c.name;
  }
}

TEST_F(TanksArena, MazeBlockedOutsideTheGridEvenWithAnOpenBorder) {
  Enter(1);
  // With no wall left in the grid, only leaving it can block.
  for (auto& column : form->FMaze)
    for (auto& cell : column) cell = 0;
  // The grid spans 92 up to but not including 932 across, and 115 up to but not including 687
  // down. Just left of 92 the column quotient is a tiny negative number, which a plain cast to int
  // would turn into column 0, so the cases just outside the left and top edges catch a missing
  // bounds check.
  const TMazeCase cases[] = {
      {"left edge at 92", 106, 400, 14, false},
      {"left edge below 92", 105.999, 400, 14, true},
      {"right edge just inside 932", 917.999, 400, 14, false},
      {"right edge at 932", 918, 400, 14, true},
      {"top edge at 115", 500, 129, 14, false},
      {"top edge above 115", 500, 128.999, 14, true},
      {"bottom edge just inside 687", 500, 672.999, 14, false},
      {"bottom edge at 687", 500, 673, 14, true},
      {"far outside", -500, -500, 3, true},
  };
  for (const TMazeCase& c : cases) {
    EXPECT_EQ(form->MazeBlocked(c.x, c.y, c.half), c.blocked) << c.name;
  }
}

TEST_F(TanksArena, MazeIsTheMirrorSymmetricLayout) {
  Enter(1);
  int walls = 0;
  for (int c = 0; c < kMazeCols; ++c) {
    for (int r = 0; r < kMazeRows; ++r) {
      const int cell = form->FMaze[c][r];
      // Cells holding just 0 or 1 let the sum below serve as the number of walls.
      ASSERT_TRUE(cell == 0 || cell == 1);
      // With 15 columns and 11 rows, column c mirrors to 14 - c and row r to 10 - r, so the wall
      // at (6,1) also stands at (8,1), (6,9) and (8,9).
      EXPECT_EQ(cell, form->FMaze[14 - c][r]) << c << "," << r;
      EXPECT_EQ(cell, form->FMaze[c][10 - r]) << c << "," << r;
      walls += cell;
    }
  }
  EXPECT_EQ(walls, 78);
  // Symmetry and the wall count alone would accept other layouts, so a few single cells are pinned
  // too, with the teleporter's cell (7,5) first. The index is column, then row.
  EXPECT_EQ(form->FMaze[7][5], 0);
  EXPECT_EQ(form->FMaze[6][1], 1);
  EXPECT_EQ(form->FMaze[3][2], 1);
  EXPECT_EQ(form->FMaze[5][2], 0);
}

// ---- set-up ----

TEST_F(TanksArena, StartPositionsByLevel) {
  struct TCase {
    int level;
    int tanks;
    int heavySlot;  // -1: none
  };
  const TCase cases[] = {{1, 3, -1}, {2, 4, 3}, {4, 6, 5}, {9, 6, 5}};
  for (const TCase& c : cases) {
    form->FFireCooldown = 0.2;
    form->FRandom.Seed(11);
    // A copy of the generator taken before the arena is entered replays its draws. The timers
    // match only if entering draws once per tank, in slot order, and nothing else draws first.
    TRandom expectRandom = form->FRandom;
    Enter(c.level);

    EXPECT_EQ(form->FStage, stTanks);
    EXPECT_EQ(form->FPlayerX, 176);
    EXPECT_EQ(form->FPlayerY, 401);
    EXPECT_EQ(form->FPlayerAngle, 0);
    EXPECT_EQ(form->FInvulnTimer, 1.5);
    EXPECT_EQ(form->FFireCooldown, 0.2) << "the cooldown carries over";
    for (int i = 0; i < kEnemyCount; ++i) {
      const TEnemy& e = form->FEnemies[i];
      SCOPED_TRACE(testing::Message() << "level " << c.level << " slot " << i);
      if (i >= c.tanks) {
        EXPECT_FALSE(e.Active);
        continue;
      }
      // Centres of rows 2, 5 and 8. Slots 3 to 5 start on the same three spots as slots 0 to 2.
      const double rows[3] = {245, 401, 557};
      EXPECT_TRUE(e.Active);
      EXPECT_EQ(e.Heavy, i == c.heavySlot);
      EXPECT_EQ(e.HP, i == c.heavySlot ? 2 : 1);
      EXPECT_EQ(e.X, 848);
      EXPECT_EQ(e.Y, rows[i % 3]);
      EXPECT_EQ(e.Angle, kPi);
      EXPECT_EQ(e.FireTimer, 1 + 1.5 * expectRandom.Real());
    }
  }
}

// ---- the player's tank ----

TEST_F(TanksArena, KeysTurnAndDrive) {
  struct TCase {
    const char* name;
    bool left, right, up, down;
    double angle, x;
  };
  const double dt = 0.05;
  // One step of 0.05 s drives 155 * 0.05 = 7.75 forward or 110 * 0.05 = 5.5 back, and turns by 3.4
  // * 0.05 = 0.17. Down wins over up, whereas left and right cancel out.
  const TCase cases[] = {
      {"nothing", false, false, false, false, 0, 176},
      {"forward", false, false, true, false, 0, 176 + 155 * dt},
      {"reverse", false, false, false, true, 0, 176 - 110 * dt},
      {"up and down drive backwards", false, false, true, true, 0, 176 - 110 * dt},
      {"left", true, false, false, false, -3.4 * dt, 176},
      {"right", false, true, false, false, 3.4 * dt, 176},
      {"left and right do not turn", true, true, false, false, 0, 176},
  };
  for (const TCase& c : cases) {
    BareArena();
    Keys(c.left, c.right, c.up, c.down);
    form->UpdateTanks(dt);
    EXPECT_DOUBLE_EQ(form->FPlayerAngle, c.angle) << c.name;
    EXPECT_DOUBLE_EQ(form->FPlayerX, c.x) << c.name;
    EXPECT_EQ(form->FPlayerY, 401) << c.name;
  }
}

TEST_F(TanksArena, DrivingIntoAWallSlidesAlongIt) {
  struct TCase {
    const char* name;
    double x, y, angle;
    bool xMoves, yMoves;
  };
  // Each step moves 155 * 0.05 * cos(45°), about 5.48, on both axes. In the first case the right
  // edge goes from 203 to 208.48, past the wall column at 204, so x stays and y still moves. At
  // the outer corner x is accepted first, and then the bottom edge at 379.48 would enter row 5
  // under the new x, so y stays.
  const TCase cases[] = {
      // Cell (2,5) is wall to the right of (1,5).
      {"wall to the right", 189, 401, kPi / 4, false, true},
      // The border above cell (1,1).
      {"wall above", 176, 182, -kPi / 4, true, false},
      // Right alone and down alone are free, together they would enter the
      // wall (2,5): y is tested with the x already accepted.
      {"outer corner", 189, 360, kPi / 4, true, false},
  };
  const double dt = 0.05;
  for (const TCase& c : cases) {
    BareArena();
    form->FPlayerX = c.x;
    form->FPlayerY = c.y;
    form->FPlayerAngle = c.angle;
    form->FKeyUp = true;
    form->UpdateTanks(dt);
    const double nx = c.x + std::cos(c.angle) * 155 * dt;
    const double ny = c.y + std::sin(c.angle) * 155 * dt;
    EXPECT_EQ(form->FPlayerX, c.xMoves ? nx : c.x) << c.name;
    EXPECT_EQ(form->FPlayerY, c.yMoves ? ny : c.y) << c.name;
  }
}

TEST_F(TanksArena, TeleporterThrowsThePlayerIntoACorner) {
  struct TCase {
    double x, y;
    bool teleports;
  };
  // The pad is centred at (512, 401) and reaches less than 20: 19.5 away teleports, exactly 20
  // does not.
  const TCase cases[] = {
      {512, 401, true}, {500, 401, true}, {512, 381.5, true}, {492, 401, false}, {512, 421, false}};
  const double cornersX[4] = {176, 848, 176, 848};
  const double cornersY[4] = {193, 193, 609, 609};
  for (int seed = 0; seed < 8; ++seed) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " at " << c.x << "," << c.y);
      // The last corner is also where the silent tank stands. The 1.5 s of invulnerability from
      // entering the arena keep a landing there from costing a life and adding sparks of the same
      // colour.
      BareArena();
      form->FRandom.Seed(seed);
      form->FPlayerX = c.x;
      form->FPlayerY = c.y;
      form->FPlayerAngle = 1.25;
      TRandom expectRandom = form->FRandom;
      form->UpdateTanks(0.02);  // no key held: the pad works on a standing tank too
      EXPECT_EQ(form->FPlayerAngle, 1.25);
      if (!c.teleports) {
        EXPECT_EQ(form->FPlayerX, c.x);
        EXPECT_EQ(ActiveSparks(kCyan), 0);
        continue;
      }
      // The copied generator gives the corner that the form must have drawn: one Int(4), as an
      // index into the two tables.
      const int k = expectRandom.Int(4);
      EXPECT_EQ(form->FPlayerX, cornersX[k]);
      EXPECT_EQ(form->FPlayerY, cornersY[k]);
      EXPECT_EQ(ActiveSparks(kCyan), 15);
      for (const TParticle& p : form->FParticles) {
        if (!p.Active) continue;
        // The sparks must still lie exactly on the landing point, not at the pad the player left.
        EXPECT_EQ(p.X, cornersX[k]);
        EXPECT_EQ(p.Y, cornersY[k]);
      }
    }
  }
}

// ---- firing ----

TEST_F(TanksArena, PlayerShellLeavesAheadOfTheBarrel) {
  BareArena();
  form->FFireCooldown = 0;
  form->FPlayerAngle = 0.3;
  form->FKeyFire = true;
  const double dt = 0.01;
  form->UpdateTanks(dt);
  const TProj& p = form->FProjs[0];
  ASSERT_TRUE(p.Active);
  EXPECT_TRUE(p.Friendly);
  EXPECT_EQ(p.Bounces, 2);
  EXPECT_DOUBLE_EQ(p.VX, 420 * std::cos(0.3));
  EXPECT_DOUBLE_EQ(p.VY, 420 * std::sin(0.3));
  // Fired and then moved once in the same step.
  EXPECT_NEAR(p.X, 176 + (18 + 420 * dt) * std::cos(0.3), 1e-9);
  // The shell starts 18 from the tank's centre and flies 420 * 0.01 = 4.2 in the same step, 22.2
  // in all along the barrel.
  EXPECT_NEAR(p.Y, 401 + (18 + 420 * dt) * std::sin(0.3), 1e-9);
  EXPECT_DOUBLE_EQ(p.Life, 2.2 - dt);
  EXPECT_EQ(form->FFireCooldown, 0.32);
}

TEST_F(TanksArena, HeldFireShootsWheneverTheCooldownRunsOut) {
  struct TCase {
    double cooldown, dt;
    int firstShotFrame;
  };
  // A cooldown carried over from another arena delays the first shell.
  const TCase cases[] = {{0, 0.05, 0}, {-0.2, 0.05, 0}, {0.1, 0.05, 1}, {0.12, 0.05, 2}};
  // The cooldown is reduced before it is tested, and a shell leaves once it is no longer above
  // zero: 0.12 goes to 0.07, 0.02 and -0.03, so the third frame, index 2, fires.
  for (const TCase& c : cases) {
    BareArena();
    form->FFireCooldown = c.cooldown;
    form->FKeyFire = true;
    int frame = 0;
    for (; frame < 10; ++frame) {
      form->UpdateTanks(c.dt);
      // Firing sets the cooldown to exactly 0.32, and any other frame changes it, so this equality
      // marks the frame of a shot.
      if (form->FFireCooldown == 0.32) break;
    }
    EXPECT_EQ(frame, c.firstShotFrame) << "cooldown " << c.cooldown;
  }

  // Held for a second at 100 frames per second: shells at 0 s and about every 0.32 s.
  BareArena();
  form->FFireCooldown = 0;
  form->FKeyFire = true;
  int shots = 0;
  for (int frame = 0; frame < 100; ++frame) {
    form->UpdateTanks(0.01);
    shots += form->FFireCooldown == 0.32;
  }
  // Even if rounding delays each shot by a frame, frames 0, 33, 66 and 99 still make four.
  EXPECT_EQ(shots, 4);
}

TEST_F(TanksArena, TankFiresAtThePlayerOnItsTimer) {
  struct TCase {
    int level;
    double interval;
  };
  // The intervals fit 2.2 - 0.15 * level with a floor of 0.9: level 5 gives 1.45, while level 9
  // would give 0.85 and gets the floor.
  const TCase cases[] = {{1, 2.05}, {5, 1.45}, {9, 0.9}, {20, 0.9}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level);
    BareArena();
    // Set after BareArena, which enters the arena at level 1.
    form->FLevel = c.level;
    form->FKeyUp = true;                    // the player moves in the same frame
    TEnemy& tank = PlaceTank(0, 400, 193);  // heading left along row 1
    tank.FireTimer = 0.01;
    const double dt = 0.02;
    form->UpdateTanks(dt);
    // The timer restarts at the full interval; the 0.01 s by which it overran is not carried over.
    EXPECT_DOUBLE_EQ(tank.FireTimer, c.interval);
    EXPECT_EQ(tank.Angle, kPi) << "aiming does not turn the tank";
    // At level 1 the speed is 105 + 8 = 113, which takes the tank from 400 to 397.74.
    EXPECT_DOUBLE_EQ(tank.X, 400 - (105 + 8 * c.level) * dt);

    const TProj& p = form->FProjs[0];
    ASSERT_TRUE(p.Active);
    EXPECT_FALSE(p.Friendly);
    EXPECT_EQ(p.Bounces, 1);
    // Aimed from the tank's new position at the player's new position.
    const double aim = std::atan2(form->FPlayerY - tank.Y, form->FPlayerX - tank.X);
    EXPECT_DOUBLE_EQ(p.VX, 340 * std::cos(aim));
    EXPECT_DOUBLE_EQ(p.VY, 340 * std::sin(aim));
    EXPECT_NEAR(p.X, tank.X + (18 + 340 * dt) * std::cos(aim), 1e-9);
    EXPECT_NEAR(p.Y, tank.Y + (18 + 340 * dt) * std::sin(aim), 1e-9);
  }
}

TEST_F(TanksArena, BlockedTankStandsAndPicksAnAxisHeading) {
  for (int seed = 0; seed < 12; ++seed) {
    BareArena();
    // A step of 113 * 0.05 = 5.65 would bring the tank's centre to 865.65. That is still short of
    // the wall column at 876, so it is the tank's width that blocks it.
    TEnemy& tank = PlaceTank(0, 860, 245);  // cell (13,2), border wall to its right
    tank.Angle = 0;
    form->FRandom.Seed(seed);
    TRandom expectRandom = form->FRandom;
    form->UpdateTanks(0.05);
    EXPECT_EQ(tank.X, 860);
    EXPECT_EQ(tank.Y, 245);
    // The new heading is one of 0, 90, 180 or 270 degrees, and the tank does not drive along it
    // until a later step.
    EXPECT_EQ(tank.Angle, expectRandom.Int(4) * (kPi / 2)) << "seed " << seed;
  }
}

TEST_F(TanksArena, HeavyTankIsFasterThanALightOne) {
  BareArena();
  form->FLevel = 3;
  TEnemy& light = PlaceTank(0, 400, 193);
  TEnemy& heavy = PlaceTank(1, 400, 609, true);
  form->UpdateTanks(0.02);
  // Both kinds gain 8 per level, here 24, on a base of 105 or 155.
  EXPECT_DOUBLE_EQ(light.X, 400 - (105 + 24) * 0.02);
  EXPECT_DOUBLE_EQ(heavy.X, 400 - (155 + 24) * 0.02);
}

// ---- shells ----

TEST_F(TanksArena, ShellBouncesAndVanishes) {
  struct TCase {
    const char* name;
    double x, y, vx, vy;
    int bounces;
    bool alive;
    int bouncesLeft;
    double endX, endY, endVX, endVY;
  };
  const double dt = 0.01;
  // A shell is a square of half-width 3. At the side wall it would go from 152 to 150 and reach
  // 147, past the wall's edge at 148, so x stays, VX flips and y still moves. In the corner x is
  // handled before y, so with one bounce left VX is already reversed when the blocked y ends the
  // shell.
  const TCase cases[] = {
      {"free flight", 176, 193, 200, 100, 1, true, 1, 178, 194, 200, 100},
      {"side wall", 152, 193, -200, 100, 1, true, 0, 152, 194, 200, 100},
      {"side wall with no bounce left", 152, 193, -200, 100, 0, false, 0, 152, 193, -200, 100},
      {"top wall", 176, 171, 200, -200, 1, true, 0, 178, 171, 200, 200},
      // The top-left corner of cell (1,1): both axes block.
      {"corner spends two", 152, 171, -200, -200, 2, true, 0, 152, 171, 200, 200},
      {"corner with one left", 152, 171, -200, -200, 1, false, 0, 152, 171, 200, -200},
      // Each axis alone is free next to the wall cell (2,5), so the shell
      // flies into the corner.
      {"outer corner", 200, 371, 200, 200, 1, true, 1, 202, 373, 200, 200},
  };
  // At the outer corner y is tested with the old x: 200 + 3 is still left of the wall column at
  // 204. The player's tank differs here, since its y is tested with the new x and it would be
  // stopped.
  for (const TCase& c : cases) {
    BareArena();
    // The reference stays on the slot, so the last position and speed can be read after the shell
    // has gone.
    const TProj& p = PlaceShell(0, false, c.x, c.y, c.vx, c.vy, c.bounces);
    form->UpdateTanks(dt);
    EXPECT_EQ(p.Active, c.alive) << c.name;
    EXPECT_EQ(p.Bounces, c.bouncesLeft) << c.name;
    EXPECT_DOUBLE_EQ(p.X, c.endX) << c.name;
    EXPECT_DOUBLE_EQ(p.Y, c.endY) << c.name;
    EXPECT_EQ(p.VX, c.endVX) << c.name;
    EXPECT_EQ(p.VY, c.endVY) << c.name;
  }
}

// A shell fired for real rattles between two walls until it is gone.
TEST_F(TanksArena, PlayerShellBouncesTwiceAndTankShellOnce) {
  struct TCase {
    bool friendly;
    int bounces;
  };
  for (const TCase c : {TCase{true, 2}, TCase{false, 1}}) {
    BareArena();
    // The tank aims at the player along row 1, so its shell has to pass through an invulnerable
    // player to reach the walls.
    form->FInvulnTimer = 100;
    if (c.friendly) {
      form->FKeyFire = true;  // along row 5 between the walls in columns 0 and 2
    } else {
      form->FPlayerX = 400;
      form->FPlayerY = 193;
      PlaceTank(0, 232, 193).FireTimer = 0.005;  // along row 1, walls in columns 0 and 6
    }
    form->UpdateTanks(0.01);
    // Released after one step, so no second shell is fired.
    form->FKeyFire = false;
    const TProj& p = form->FProjs[0];
    ASSERT_TRUE(p.Active);
    ASSERT_EQ(p.Friendly, c.friendly);
    int flips = 0;
    double vx = p.VX;
    double t = 0.01;
    while (p.Active && t < 3) {
      form->UpdateTanks(0.01);
      t += 0.01;
      // Each bounce reverses VX, so a change of VX counts as one. The wall that ends the shell
      // leaves VX alone and is not counted.
      if (p.Active && p.VX != vx) ++flips, vx = p.VX;
    }
    EXPECT_FALSE(p.Active);
    EXPECT_LT(t, 2.2) << "it vanished at a wall, not of age";
    EXPECT_EQ(flips, c.bounces) << (c.friendly ? "player shell" : "tank shell");
  }
}

TEST_F(TanksArena, ShellDiesAfterTwoPointTwoSeconds) {
  BareArena();
  const TProj& p = PlaceShell(0, false, 512, 193, 0, 0, 1);
  // A shell at rest meets no wall, so age alone can end it. The checks fall at 2.19 and 2.21 s
  // rather than at 2.2 to keep rounding out of the result.
  for (int i = 0; i < 43; ++i) form->UpdateTanks(0.05);  // 2.15 s
  form->UpdateTanks(0.04);                               // 2.19 s
  EXPECT_TRUE(p.Active);
  form->UpdateTanks(0.02);  // 2.21 s
  EXPECT_FALSE(p.Active);
}

// ---- hits ----

TEST_F(TanksArena, HeavyTankTakesTwoHits) {
  BareArena();
  TEnemy& heavy = PlaceTank(0, 512, 193, true);
  const int score = form->FScore;

  PlaceShell(0, true, 512, 193, 0, 0, 2);
  form->UpdateTanks(0.01);
  EXPECT_FALSE(form->FProjs[0].Active);
  EXPECT_TRUE(heavy.Active);
  EXPECT_EQ(heavy.HP, 1);
  // A hit that leaves the tank alive gives 18 sparks of this colour and no points; the points come
  // with the kill.
  EXPECT_EQ(ActiveSparks(0xFF5050), 18);
  EXPECT_EQ(form->FScore, score);

  // Placed at the tank's current position, because it has driven on since the first hit.
  PlaceShell(0, true, heavy.X, heavy.Y, 0, 0, 2);
  form->UpdateTanks(0.01);
  EXPECT_FALSE(heavy.Active);
  EXPECT_EQ(form->FScore, score + 800);
  EXPECT_EQ(form->FStage, stTanks) << "the parked tank is still there";
}

TEST_F(TanksArena, ShellOverTwoTanksHitsTheLowerSlot) {
  BareArena();
  TEnemy& lower = PlaceTank(2, 500, 193);
  TEnemy& upper = PlaceTank(3, 500, 193);
  // The shell is equally far from both tanks, so only the slot order can decide, and it is used up
  // on the first one.
  PlaceShell(5, true, 505, 193, 0, 0, 2);
  form->UpdateTanks(0.001);
  EXPECT_FALSE(lower.Active);
  EXPECT_TRUE(upper.Active);
  EXPECT_EQ(form->FScore, 400);
  EXPECT_FALSE(form->FProjs[5].Active);
}

TEST_F(TanksArena, HitDistances) {
  struct TCase {
    const char* name;
    bool friendly;
    double dx;  // shell offset from the target along x
    bool hits;
  };
  const TCase cases[] = {
      {"player shell at 17.99", true, 17.99, true},
      {"player shell at 18", true, 18, false},
      {"tank shell at 14.99", false, 14.99, true},
      {"tank shell at 15", false, 15, false},
  };
  for (const TCase& c : cases) {
    BareArena();
    form->FInvulnTimer = 0;
    form->FPlayerX = 176;
    form->FPlayerY = 609;
    TEnemy& tank = PlaceTank(0, 512, 193);
    const double tx = c.friendly ? tank.X : form->FPlayerX;
    const double ty = c.friendly ? tank.Y : form->FPlayerY;
    const TProj& p = PlaceShell(0, c.friendly, tx + c.dx, ty, 0, 0, 1);
    // A zero step runs the hit tests without moving anything, so the distances are exactly those
    // in the table. Both limits, 18 and 15, are exclusive.
    form->UpdateTanks(0);
    EXPECT_NE(p.Active, c.hits) << c.name;
    if (c.friendly) {
      EXPECT_NE(tank.Active, c.hits) << c.name;
    } else {
      EXPECT_EQ(form->FLives, c.hits ? 2 : 3) << c.name;
    }
  }
}

TEST_F(TanksArena, InvulnerabilityLetsShellsAndTanksThrough) {
  struct TCase {
    const char* name;
    bool shell;  // else a tank touches the player
    double invuln;
    bool losesLife;
  };
  const TCase cases[] = {
      {"shell, invulnerable", true, 1.0, false},
      {"shell, vulnerable", true, 0, true},
      {"shell, timer runs out this frame", true, 0.005, true},
      {"tank, invulnerable", false, 1.0, false},
      {"tank, vulnerable", false, 0, true},
  };
  const double dt = 0.01;
  for (const TCase& c : cases) {
    BareArena();
    form->FInvulnTimer = c.invuln;
    // Another tank keeps firing all the same.
    PlaceTank(1, 512, 609).FireTimer = 0.005;
    if (c.shell) {
      PlaceShell(0, false, 176, 401, 100, 0, 1);
    } else {
      PlaceTank(0, 180, 401);
    }
    form->UpdateTanks(dt);
    EXPECT_EQ(form->FLives, c.losesLife ? 2 : 3) << c.name;
    // A lost life leads to the same stage as a win, and the text tells them apart.
    EXPECT_EQ(form->FStage, c.losesLife ? stStageClear : stTanks) << c.name;
    EXPECT_EQ(ActiveSparks(kCyan), c.losesLife ? 35 : 0) << c.name;
    if (c.shell) {
      EXPECT_NE(form->FProjs[0].Active, c.losesLife) << c.name;
      if (!c.losesLife) {
        EXPECT_DOUBLE_EQ(form->FProjs[0].X, 176 + 100 * dt) << c.name;
      }
    }
    if (!c.losesLife) {
      // The other tank's shell takes the first free slot, which is 1 when the placed shell holds
      // slot 0.
      EXPECT_TRUE(form->FProjs[c.shell ? 1 : 0].Active) << c.name << ": the other tank fired";
    } else {
      EXPECT_STREQ(form->FStageClearText, "DE-RESSED - TRY AGAIN");
    }
  }
}

TEST_F(TanksArena, ContactEndsTheStepAtOnce) {
  BareArena();
  form->FInvulnTimer = 0;
  // The tank drives 1.13 closer before contact is tested. The lost life then ends the step, before
  // slot 1 and the shells get their turn.
  PlaceTank(0, 190, 401);  // 14 from the player
  TEnemy& later = PlaceTank(1, 512, 193);
  const TProj& shell = PlaceShell(0, false, 512, 609, 100, 0, 1);
  form->UpdateTanks(0.01);
  EXPECT_EQ(form->FLives, 2);
  EXPECT_TRUE(form->FEnemies[0].Active) << "the tank that touched stays";
  EXPECT_EQ(later.X, 512) << "later tanks do not move";
  EXPECT_EQ(shell.X, 512) << "shells do not move";
}

TEST_F(TanksArena, LastKillAndAPlayerHitInOneFrame) {
  struct TCase {
    const char* name;
    int friendlySlot;
    int enemySlot;  // -1: no enemy shell
    int score;
    bool cleared;
  };
  // Shells are handled in slot order. A kill from slot 0 scores 400 before the hit from slot 1
  // costs a life, but the 1200 for the sector is not paid. With the slots swapped, the hit ends
  // the step before the kill and the score stays 0.
  const TCase cases[] = {
      {"last kill alone clears the sector", 0, -1, 400 + 1200, true},
      {"kill, then the player is hit", 0, 1, 400, false},
      {"the player is hit first", 1, 0, 0, false},
  };
  for (const TCase& c : cases) {
    BareArena();
    form->FInvulnTimer = 0;
    // The silent tank goes too, so the one placed next is the last.
    for (TEnemy& e : form->FEnemies) e.Active = false;
    PlaceTank(4, 512, 193).Angle = kPi / 2;
    PlaceShell(c.friendlySlot, true, 512, 193, 0, 0, 2);
    if (c.enemySlot >= 0) PlaceShell(c.enemySlot, false, 176, 401, 0, 0, 1);
    form->UpdateTanks(0.01);
    EXPECT_EQ(form->FScore, c.score) << c.name;
    EXPECT_EQ(form->FQuadCleared[2], c.cleared) << c.name;
    EXPECT_EQ(form->FLives, c.cleared ? 3 : 2) << c.name;
    EXPECT_EQ(form->FStage, stStageClear) << c.name;
    EXPECT_STREQ(form->FStageClearText, c.cleared ? "SECTOR SECURED" : "DE-RESSED - TRY AGAIN")
        << c.name;
  }
}

TEST_F(TanksArena, WinWaitsForTheShellsOfThatFrame) {
  BareArena();
  for (TEnemy& e : form->FEnemies) e.Active = false;
  // No tank left at the start of the frame; a later shell still moves first.
  const TProj& p = PlaceShell(9, false, 512, 609, 100, 0, 1);
  form->UpdateTanks(0.01);
  // The win is checked after the shell loop, so even the shell in slot 9 has moved by 1.
  EXPECT_DOUBLE_EQ(p.X, 513);
  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_STREQ(form->FStageClearText, "SECTOR SECURED");
  EXPECT_TRUE(form->FQuadCleared[2]);
}

TEST_F(TanksArena, EnteredFromTheHubAndWonBackToIt) {
  form->FKeyDown = true;
  form->UpdateGame(0.02);  // lower row: sector 2
  // Each key gets a frame of its own, with the previous key let go, to steer the hub step by step.
  form->FKeyDown = false;
  form->UpdateGame(0.02);
  form->FKeyFire = true;
  form->UpdateGame(0.02);
  ASSERT_EQ(form->FStage, stTanks);
  form->FKeyFire = false;
  form->FKeyUp = true;
  form->UpdateGame(0.02);
  // The frame that entered the arena did not drive, so this is the first 3.1 from the start
  // position.
  EXPECT_DOUBLE_EQ(form->FPlayerX, 176 + 155 * 0.02);

  for (TEnemy& e : form->FEnemies) e.Active = false;
  PlaceTank(0, 512, 193);
  PlaceShell(3, true, 512, 193, 0, 0, 2);
  form->UpdateGame(0.02);
  EXPECT_EQ(form->FStage, stStageClear);
  // 400 for the light tank plus 1200 for the sector.
  EXPECT_EQ(form->FScore, 1600);
  // 36 steps of 0.05 s make 1.8 s, enough for the stage-clear screen to end and the hub to return.
  for (int i = 0; i < 36; ++i) form->UpdateGame(0.05);
  EXPECT_EQ(form->FStage, stHub);
  EXPECT_TRUE(form->FQuadCleared[2]);
}

// ---- the scene ----

TEST_F(TanksArena, SceneInsetsWallsAndColoursTanksByKind) {
  BareArena();
  for (TEnemy& e : form->FEnemies) e.Active = false;
  PlaceTank(0, 512, 193, true);
  PlaceTank(1, 344, 609);
  TBitmap bmp(kPlayfieldWidth, kPlayfieldHeight);
  // Drawn without an update in between, so the tanks are exactly where they were placed.
  form->DrawTanksScene(bmp.Canvas());

  struct TPixel {
    const char* name;
    int x, y;
    TColor color;
  };
  // The outlines are probed straight above each centre: 12 up for the player (401 to 389) and the
  // light tank (609 to 597), 15 up for the heavy one (193 to 178). The last probe, 15 above the
  // light tank, must be black.
  const TPixel pixels[] = {
      {"wall core 2 px inside the cell", 94, 141, 0x41B4FF},
      {"wall glow just outside the core", 93, 141, 0x0F4B91},
      {"nothing on the cell edge's far side", 91, 141, 0},
      {"inside a wall cell", 120, 141, 0},
      {"open cell", 232, 193, 0},
      {"teleporter pad", 512, 387, 0xF064FF},
      {"player outline", 176, 389, 0x5FF5FF},
      {"player barrel", 192, 401, 0xFFFFFF},
      {"heavy tank outline", 512, 178, 0xFFC33C},
      {"inside the heavy tank", 512, 181, 0},
      {"light tank outline", 344, 597, 0xFF4B4B},
      {"no heavy-sized outline on a light tank", 344, 594, 0},
  };
  for (const TPixel& p : pixels) {
    EXPECT_EQ(bmp.Pixel(p.x, p.y), p.color) << p.name << std::hex << " got " << bmp.Pixel(p.x, p.y);
  }
}

}  // namespace
}  // namespace halvek
