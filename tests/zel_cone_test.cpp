/*
 * Steps a stage of five growing, turning rings around a fixed core by calling UpdateZelCone with a
 * chosen frame time, then checks positions, segments, shots, sparks, score, discs and stage. The
 * fixture builds a fresh form and parks the player beyond the rings; a test then usually freezes
 * the rings, places the player or a shot at a computed distance, and runs one frame. Freezing has
 * to come before a segment is looked up or opened, because it resets the angles and refills the
 * segments. The scene tests at the end draw the same state into a bitmap and read pixels back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "support/arena_fixture.h"

namespace halvek {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// The core, which is also the centre of the rings. Expected distances and angles are computed from
// it, so it has to match the centre the stage uses.
constexpr double kCx = 512, kCy = 165;

// Steps the stage directly, so a test decides the exact frame time and can set up any state
// between two frames.
class ZelCone : public ArenaTest {
 protected:
  void SetUp() override { StartOver(); }

  // A fresh form in the sector; tests with a loop start each round with it.
  void StartOver() {
    // The order matters: the generator is seeded and the level set before the sector is entered,
    // because the set-up draws ring angles and gaps and takes its speeds from the level. The
    // player is parked last, since the set-up puts it at (512, 670).
    NewForm();
    form->FRandom.Seed(7);
    form->FLevel = 1;
    form->FLives = 3;
    form->FNextExtraLife = 15000;
    form->EnterSector(1);
    ParkPlayer(844, 690);
  }

  // Rings that neither turn nor grow, segment 0 starting at angle 0 and every
  // segment present, so a test can place shots and the player on them.
  void FreezeRings(std::array<double, 5> radii) {
    // Zero descent keeps each radius at the exact value given, and zero spin keeps the angle at 0,
    // so segment k covers 22.5 degrees from k * 22.5. Refilling the segments also closes the
    // random gap left by the set-up. With y growing downwards, segments 0 to 7 lie below the core.
    form->FZelDescentSpeed = 0;
    for (int i = 0; i < 5; ++i) {
      TZelRing& r = form->FZelRings[i];
      r.Radius = radii[i];
      r.Angle = 0;
      r.Spin = 0;
      for (bool& s : r.Segments) s = true;
    }
  }

  // The bottom-right corner is 621 pixels from the core, beyond every ring.
  void ParkPlayer(double x, double y) {
    form->FPlayerX = x;
    form->FPlayerY = y;
  }

  // Compares coordinates exactly, which works because new sparks still sit on their origin when
  // the step that made them ends. After a further step they may have moved and would no longer be
  // counted.
  int SparksAt(double x, double y, TColor c) const {
    int n = 0;
    for (const TParticle& p : form->FParticles)
      n += p.Active && p.X == x && p.Y == y && p.Color == c;
    return n;
  }

  // A full ring gives 16, and a ring with one gap gives 15.
  int PresentSegments(int ring) const {
    int n = 0;
    for (bool s : form->FZelRings[ring].Segments) n += s;
    return n;
  }

  // Asks the form's own index function, so a test opens or checks the very segment the step will
  // pick. The answer depends on the ring's current angle, so call it after the rings are placed.
  int SegmentUnder(int ring, double x, double y) const {
    return form->ZelSegmentIndex(form->FZelRings[ring], std::atan2(y - kCy, x - kCx));
  }
};

// ---- set-up ----

TEST_F(ZelCone, InitBuildsFiveRingsByLevelAndLeavesTheCooldown) {
  // Two levels separate the fixed part of each formula from the part that grows: the descent speed
  // is 16.5 at level 1 and 21.5 at level 3. The odd cooldown and the hub stage are there so that a
  // change, or the lack of one, shows.
  for (int level : {1, 3}) {
    SCOPED_TRACE(level);
    form->FLevel = level;
    form->FFireCooldown = 0.07;
    form->FStage = stHub;
    form->FRandom.Seed(99);
    // A copy taken after seeding and before the set-up replays the same draws, so the expected
    // angles and gaps need no fixed numbers. An additional draw in the set-up, or a different
    // order, would put the two out of step.
    TRandom draws = form->FRandom;
    form->InitZelCone();

    EXPECT_EQ(form->FStage, stZelCone);
    EXPECT_EQ(form->FPlayerX, 512);
    EXPECT_EQ(form->FPlayerY, 670);
    EXPECT_EQ(form->FFireCooldown, 0.07);
    EXPECT_EQ(form->FZelDescentSpeed, 14 + 2.5 * level);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const TZelRing& r = form->FZelRings[i];
      EXPECT_EQ(r.Radius, 95 + 36 * i);
      // Neighbouring rings turn in opposite senses. Ring 1 at level 1 gets -(0.85 + 0.14 + 0.12) =
      // -1.11.
      const double sense = i % 2 == 0 ? 1 : -1;
      EXPECT_DOUBLE_EQ(r.Spin, (0.85 + 0.14 * i + 0.12 * level) * sense);
      // Per ring the angle is drawn first, then the gap.
      EXPECT_EQ(r.Angle, kTwoPi * draws.Real());
      const int gap = draws.Int(16);
      EXPECT_FALSE(r.Segments[gap]);
      EXPECT_EQ(PresentSegments(i), 15);
    }
  }
}

TEST_F(ZelCone, RingColoursAreDistinctAndVisible) {
  for (int i = 0; i < 5; ++i) {
    const TZelRing& a = form->FZelRings[i];
    EXPECT_NE(a.GlowColor, 0u);
    EXPECT_NE(a.CoreColor, a.GlowColor);
    // Starting at i + 1 compares each pair once. The colours have to differ because other tests
    // tell by spark or pixel colour which ring was hit or drawn.
    for (int j = i + 1; j < 5; ++j) {
      EXPECT_NE(a.CoreColor, form->FZelRings[j].CoreColor) << i << " " << j;
      EXPECT_NE(a.GlowColor, form->FZelRings[j].GlowColor) << i << " " << j;
    }
  }
}

// ---- segment index ----

TEST_F(ZelCone, SegmentIndexRemovesWholeTurns) {
  struct TCase {
    const char* name;
    double ringAngle;
    double a;
    int expected;
  };
  // One segment's share of the turn. The cases add half a segment where they can, so rounding
  // cannot push them over an edge: 9.5 sixteenths past the ring's angle is the middle of segment
  // 9, however many whole turns are added.
  const double sixteenth = kTwoPi / 16;
  const TCase cases[] = {
      {"start of segment 0", 0, 0, 0},
      {"middle of segment 5", 0, 5.5 * sixteenth, 5},
      {"angle three turns above", 0.3, 0.3 + 9.5 * sixteenth + 3 * kTwoPi, 9},
      {"ring seven turns ahead, angle three behind", 0.3 + 7 * kTwoPi,
       0.3 + 9.5 * sixteenth - 3 * kTwoPi, 9},
      {"ring five turns behind", 0.3 - 5 * kTwoPi, 0.3 + 12.5 * sixteenth, 12},
      {"a hair below the ring's angle", 1.0, 1.0 - 1e-9, 15},
      {"just below a full turn", 0, std::nextafter(kTwoPi, 0.0), 15},
      // Adding the turn rounds back to exactly 2 pi, which wraps to segment 0.
      {"below the ring's angle by less than rounding", 0, -1e-17, 0},
      {"exactly one turn", 0, kTwoPi, 0},
  };
  for (const TCase& c : cases) {
    TZelRing ring{};
    ring.Angle = c.ringAngle;
    EXPECT_EQ(form->ZelSegmentIndex(ring, c.a), c.expected) << c.name;
  }
}

TEST_F(ZelCone, SegmentIndexStaysBelowSixteenJustUnderAFullTurn) {
  // Whatever rounding does near a full turn, the index must stay in range.
  TZelRing ring{};
  // The angles differ in size because the spacing of doubles does: near 40 the steps are coarser
  // than near 1, so the subtraction rounds differently.
  for (double angle : {0.0, 1.0, -3.0, 40.0}) {
    ring.Angle = angle;
    double a = angle + kTwoPi;
    for (int step = 0; step < 64; ++step) {
      // Moves down by one representable value at a time. The result is 15 just under the full
      // turn, or 0 where the difference rounds to the whole turn; an index of 16 would be past the
      // end of the segments.
      a = std::nextafter(a, -100.0);
      const int k = form->ZelSegmentIndex(ring, a);
      EXPECT_TRUE(k == 15 || k == 0) << angle << " step " << step << " gave " << k;
    }
  }
}

// ---- movement ----

TEST_F(ZelCone, MovementClampsEachKeyInTurn) {
  struct TCase {
    const char* name;
    double x, y;
    bool left, right, up, down;
    double ex, ey;
  };
  const double dt = 0.05;  // 15.5 across, 11 up or down
  // Left is applied and clamped before right, and up before down. At x 180 with both keys held,
  // left stays at 180 and right then gives 195.5; at 844, left gives 828.5 and right brings it
  // back to 844.
  const TCase cases[] = {
      {"left", 500, 500, true, false, false, false, 484.5, 500},
      {"right", 500, 500, false, true, false, false, 515.5, 500},
      {"up", 500, 500, false, false, true, false, 500, 489},
      {"down", 500, 500, false, false, false, true, 500, 511},
      {"left clamps at 180", 185, 500, true, false, false, false, 180, 500},
      {"right clamps at 844", 840, 500, false, true, false, false, 844, 500},
      {"up clamps at 165", 700, 170, false, false, true, false, 700, 165},
      {"down clamps at 690", 500, 685, false, false, false, true, 500, 690},
      {"left and right at the left edge move right", 180, 500, true, true, false, false, 195.5,
       500},
      {"left and right at the right edge cancel", 844, 500, true, true, false, false, 844, 500},
      {"left and right in the middle cancel", 500, 500, true, true, false, false, 500, 500},
      {"up and down at the top edge move down", 700, 165, false, false, true, true, 700, 176},
      {"up and down at the bottom edge cancel", 500, 690, false, false, true, true, 500, 690},
      {"diagonal", 500, 500, true, false, true, false, 484.5, 489},
  };
  for (const TCase& c : cases) {
    // No segment anywhere, so only the movement can change anything.
    FreezeRings({100, 200, 300, 400, 500});
    for (TZelRing& r : form->FZelRings)
      for (bool& s : r.Segments) s = false;
    ParkPlayer(c.x, c.y);
    Keys(c.left, c.right, c.up, c.down);
    form->UpdateZelCone(dt);
    EXPECT_DOUBLE_EQ(form->FPlayerX, c.ex) << c.name;
    EXPECT_DOUBLE_EQ(form->FPlayerY, c.ey) << c.name;
    // Even the nearest end point, (700, 165), is 188 from the core, well outside the winning
    // distance of 68, so the stage must not change.
    EXPECT_EQ(form->FStage, stZelCone) << c.name;
  }
}

// ---- firing ----

TEST_F(ZelCone, FireCooldownIsSetNotAdded) {
  struct TCase {
    const char* name;
    double before;
    bool fire;
    double after;
    bool fired;
  };
  const double dt = 0.05;
  // The cooldown drops by the frame time only while it is above zero, and a value of zero or less
  // is ready. Firing then replaces it: 0.03 - 0.05 leaves -0.02, and the shot sets 0.14 rather
  // than 0.12.
  const TCase cases[] = {
      {"ready", 0, true, 0.14, true},
      {"runs out this frame with time to spare", 0.03, true, 0.14, true},
      {"runs out exactly this frame", 0.05, true, 0.14, true},
      {"still cooling", 0.1, true, 0.1 - dt, false},
      {"cooling without fire", 0.1, false, 0.1 - dt, false},
      {"an overshoot is kept while fire is up", 0.03, false, 0.03 - dt, false},
      {"a spent cooldown is not lowered further", 0, false, 0, false},
  };
  for (const TCase& c : cases) {
    FreezeRings({100, 136, 172, 208, 244});
    // A shot fired from the far corner meets no ring in its first frame, so the previous case's
    // shot may still be flying and would spoil the count.
    for (TProj& p : form->FProjs) p.Active = false;
    form->FFireCooldown = c.before;
    form->FKeyFire = c.fire;
    form->UpdateZelCone(dt);
    EXPECT_DOUBLE_EQ(form->FFireCooldown, c.after) << c.name;
    EXPECT_EQ(ActiveShots(), c.fired ? 1 : 0) << c.name;
  }
}

TEST_F(ZelCone, ShotFliesStraightUpAndIsTestedInItsFirstFrame) {
  const double dt = 0.01;
  ParkPlayer(600, 500);
  // The shot starts 14 above the player and moves 6.8 in this frame: 500 - 14 - 6.8 = 479.2. It is
  // about 326.3 from the core, while the player is about 346.4 away, some 15 beyond ring 2 and so
  // outside the band that would cost a disc.
  const double shotY = 500 - 14 + -680 * dt;
  const double shotD = std::hypot(600 - kCx, shotY - kCy);
  // Ring 2 lies 5 pixels beyond where the new shot ends its first move.
  FreezeRings({100, 150, shotD + 5, 420, 470});
  const int k = SegmentUnder(2, 600, shotY);
  form->FKeyFire = true;
  form->UpdateZelCone(dt);

  EXPECT_FALSE(form->FProjs[0].Active);
  EXPECT_EQ(form->FProjs[0].X, 600);  // its tiny VX is ignored
  EXPECT_EQ(form->FProjs[0].Y, shotY);
  EXPECT_FALSE(form->FZelRings[2].Segments[k]);
  EXPECT_EQ(PresentSegments(2), 15);
  EXPECT_EQ(SparksAt(600, shotY, form->FZelRings[2].CoreColor), 10);
  // The total equals the count at the hit point, so no other burst was made in this frame.
  EXPECT_EQ(ActiveSparks(), 10);
  EXPECT_EQ(form->FScore, 50);
  EXPECT_EQ(form->FFireCooldown, 0.14);
  EXPECT_EQ(form->FStage, stZelCone);
}

TEST_F(ZelCone, ShotRisingAboveTheCoreLineIsRemovedWithoutATest) {
  // Near the top a new shot's first move already takes it above y 165.
  const double dt = 0.02;
  ParkPlayer(700, 170);
  const double shotY = 170 - 14 - 680 * dt;  // 142.4
  const double shotD = std::hypot(700 - kCx, shotY - kCy);
  FreezeRings({100, 130, 160, 300, shotD});
  // The shot is above the core line and its angle is negative, which wraps to segment 15; the
  // player just below the line is over segment 0. Opening the player's segment therefore leaves
  // the shot's target in place, and the assertion guards that.
  const int k = SegmentUnder(4, 700, shotY);
  // The player sits in ring 4's band too; open the segment under it.
  form->FZelRings[4].Segments[SegmentUnder(4, 700, 170)] = false;
  ASSERT_NE(k, SegmentUnder(4, 700, 170));
  form->FKeyFire = true;
  form->FLaserEnv = 0;
  form->UpdateZelCone(dt);

  EXPECT_EQ(ActiveShots(), 0);
  EXPECT_TRUE(form->FZelRings[4].Segments[k]);
  EXPECT_EQ(form->FScore, 0);
  EXPECT_EQ(ActiveSparks(), 0);
  // The shot is gone before the step ends, so the restarted cooldown and the raised envelope are
  // what show that it was fired.
  EXPECT_EQ(form->FFireCooldown, 0.14);
  EXPECT_EQ(form->FLaserEnv, 1.0);
  EXPECT_EQ(form->FStage, stZelCone);
}

TEST_F(ZelCone, ShotDestroysAtMostOneSegmentAndPassesThroughGaps) {
  // Rings 1 and 3 overlap at the shot; the inner one is tested first.
  struct TCase {
    const char* name;
    bool ring1Present, ring3Present;
    int hitRing;  // -1: the shot flies on
  };
  const TCase cases[] = {
      {"both present: the inner one only", true, true, 1},
      {"inner gap: the outer one", false, true, 3},
      {"both open: flies on", false, false, -1},
  };
  // This point is about 250.9 from the core. Rings 1 and 3 are put at that distance and 4 beyond
  // it, both within the shot's band of 12, while the other radii are far outside it.
  const double x = 600, y = 400;
  const double d = std::hypot(x - kCx, y - kCy);
  for (const TCase& c : cases) {
    StartOver();
    FreezeRings({100, d, 150, d + 4, 480});
    const int k1 = SegmentUnder(1, x, y), k3 = SegmentUnder(3, x, y);
    form->FZelRings[1].Segments[k1] = c.ring1Present;
    form->FZelRings[3].Segments[k3] = c.ring3Present;
    PlaceShot(0, x, y);
    form->UpdateZelCone(0.01);

    EXPECT_EQ(form->FProjs[0].Active, c.hitRing < 0) << c.name;
    EXPECT_EQ(form->FZelRings[1].Segments[k1], c.ring1Present && c.hitRing != 1) << c.name;
    EXPECT_EQ(form->FZelRings[3].Segments[k3], c.ring3Present && c.hitRing != 3) << c.name;
    EXPECT_EQ(form->FScore, c.hitRing < 0 ? 0 : 50) << c.name;
    // The colour of the burst tells which of the two overlapping rings took the hit.
    if (c.hitRing >= 0)
      EXPECT_EQ(SparksAt(x, y, form->FZelRings[c.hitRing].CoreColor), 10) << c.name;
    else
      EXPECT_EQ(ActiveSparks(), 0) << c.name;
  }
}

TEST_F(ZelCone, ShotFliesThroughOuterGapsToAnInnerRing) {
  // Right of the centre line every ring meets the shot in its segment 3.
  FreezeRings({120, 160, 200, 240, 280});
  // The shot keeps 20 to the right of the centre line, and at these radii that stays between 67.5
  // and 90 degrees, which is segment 3.
  form->FZelRings[4].Segments[3] = false;
  form->FZelRings[3].Segments[3] = false;
  ParkPlayer(532, 600);
  form->FKeyFire = true;
  form->UpdateZelCone(0.01);
  // Fire is released after one frame, or the 0.14 cooldown would let more shots follow. The single
  // shot needs about 31 frames to come within 12 of ring 2; the limit of 100 only ends the loop if
  // it is not removed.
  form->FKeyFire = false;
  for (int frame = 0; frame < 100 && ActiveShots() > 0; ++frame) form->UpdateZelCone(0.01);

  EXPECT_EQ(ActiveShots(), 0);
  EXPECT_FALSE(form->FZelRings[2].Segments[3]);
  EXPECT_EQ(PresentSegments(2), 15);
  EXPECT_EQ(PresentSegments(3), 15);
  EXPECT_EQ(PresentSegments(4), 15);
  EXPECT_EQ(PresentSegments(1), 16);
  EXPECT_EQ(PresentSegments(0), 16);
  EXPECT_EQ(form->FScore, 50);
}

// ---- hit bands ----

TEST_F(ZelCone, ShotBandIsStrictlyUnderTwelve) {
  // Both edges are tried from inside and outside the ring. At exactly 12 the shot passes, and at
  // 11.5 it hits.
  const struct {
    double offset;
    bool hit;
  } cases[] = {{12, false}, {-12, false}, {11.5, true}, {-11.5, true}, {0, true}};
  for (const auto& c : cases) {
    StartOver();
    // The neighbouring rings are 50 and 60 away, so only ring 2 can react to these offsets.
    FreezeRings({100, 150, 200, 260, 320});
    // Straight below the core the distance is exact.
    PlaceShot(0, kCx, kCy + 200 + c.offset);
    form->UpdateZelCone(0.01);
    EXPECT_EQ(PresentSegments(2), c.hit ? 15 : 16) << c.offset;
    EXPECT_EQ(form->FProjs[0].Active, !c.hit) << c.offset;
    EXPECT_EQ(form->FScore, c.hit ? 50 : 0) << c.offset;
  }
}

TEST_F(ZelCone, PlayerBandIsStrictlyUnderTen) {
  const struct {
    double offset;
    bool hit;
  } cases[] = {{10, false}, {-10, false}, {9.5, true}, {-9.5, true}};
  for (const auto& c : cases) {
    StartOver();
    FreezeRings({100, 150, 200, 260, 320});
    ParkPlayer(kCx, kCy + 200 + c.offset);
    form->UpdateZelCone(0.01);
    EXPECT_EQ(form->FLives, c.hit ? 2 : 3) << c.offset;
    // Losing a disc and winning both lead to the same stage, so the disc count is needed to tell
    // them apart.
    EXPECT_EQ(form->FStage, c.hit ? stStageClear : stZelCone) << c.offset;
    EXPECT_EQ(SparksAt(kCx, kCy + 200 + c.offset, 0x5AF5FF), c.hit ? 35 : 0) << c.offset;
  }
}

TEST_F(ZelCone, GapShotOpenThisFrameLetsThePlayerThrough) {
  // The player sits in ring 3's band over its segment 3; a shot in the same
  // frame hits ring 3 either under the player or elsewhere.
  struct TCase {
    const char* name;
    double shotX;
    bool survives;
  };
  const TCase cases[] = {
      {"gap opened under the player", 532, true},
      {"gap opened elsewhere", 412, false},
  };
  for (const TCase& c : cases) {
    StartOver();
    FreezeRings({100, 150, 200, 295, 400});
    // The player is about 300.7 from the core, 5.7 beyond ring 3 and inside its band, so only a
    // gap can save it.
    ParkPlayer(532, kCy + 300);
    const double dx = c.shotX - kCx;
    // Solves for the height at which the shot is 292 from the core, 3 inside ring 3. At x 532 this
    // lies in segment 3 with the player; at x 412 it lies in segment 4. Surviving the first case
    // requires shots to be handled before the player is tested.
    const double shotY = kCy + std::sqrt(292 * 292 - dx * dx);
    const int k = SegmentUnder(3, c.shotX, shotY);
    ASSERT_EQ(k == SegmentUnder(3, 532, kCy + 300), c.survives) << c.name;
    PlaceShot(0, c.shotX, shotY);
    form->UpdateZelCone(0.01);

    EXPECT_FALSE(form->FZelRings[3].Segments[k]) << c.name;
    EXPECT_EQ(form->FScore, 50) << c.name;
    EXPECT_EQ(form->FStage, c.survives ? stZelCone : stStageClear) << c.name;
    EXPECT_EQ(form->FLives, c.survives ? 3 : 2) << c.name;
  }
}

// ---- the death line and the win ----

TEST_F(ZelCone, RingPastTheDeathLineCostsADiscWhereverThePlayerIs) {
  struct TCase {
    const char* name;
    double x, y;
  };
  // Near the core the player would otherwise win this frame.
  const TCase cases[] = {{"far corner", 844, 690}, {"at the core", 512, 200}};
  for (const TCase& c : cases) {
    StartOver();
    FreezeRings({395.9, 431.9, 467.9, 503.9, 539.9});
    // One frame adds 0.165, so the outermost ring goes from 539.9 to 540.065 and crosses the line
    // at 540.
    form->FZelDescentSpeed = 16.5;
    for (TZelRing& r : form->FZelRings) r.Spin = 1;
    ParkPlayer(c.x, c.y);
    // The shot is given a real speed, so an unchanged y proves that the step ended before shots
    // were moved.
    TProj& shot = PlaceShot(0, 700, 600, 0, -680);
    form->UpdateZelCone(0.01);

    EXPECT_EQ(form->FLives, 2) << c.name;
    EXPECT_EQ(form->FStage, stStageClear) << c.name;
    EXPECT_STREQ(form->FStageClearText, "DE-RESSED - TRY AGAIN") << c.name;
    EXPECT_EQ(form->FScore, 0) << c.name;
    EXPECT_EQ(SparksAt(c.x, c.y, 0xFF5050), 35) << c.name;
    EXPECT_EQ(ActiveSparks(), 35) << c.name;
    // The step ended there: the shot has not moved.
    EXPECT_EQ(shot.Y, 600) << c.name;
    EXPECT_DOUBLE_EQ(form->FZelRings[0].Angle, 0.01) << c.name;
  }
}

TEST_F(ZelCone, RingsStopAdvancingAtTheOneThatCrossed) {
  // Rings are advanced inner first; the first to cross ends the step.
  FreezeRings({200, 539.95, 300, 350, 400});
  // One frame adds 0.1: ring 0 reaches 200.1, ring 1 passes the line at 540.05, and the rings
  // after it keep their old radii.
  form->FZelDescentSpeed = 10;
  form->UpdateZelCone(0.01);
  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_DOUBLE_EQ(form->FZelRings[0].Radius, 200.1);
  EXPECT_DOUBLE_EQ(form->FZelRings[1].Radius, 540.05);
  EXPECT_EQ(form->FZelRings[2].Radius, 300);
  EXPECT_EQ(form->FZelRings[4].Radius, 400);
}

TEST_F(ZelCone, RadiusOfExactly540IsStillAlive) {
  // The descent speed is zero here, so the last radius is still exactly 540 when it is compared,
  // and only a radius above that loses.
  FreezeRings({396, 432, 468, 504, 540});
  form->UpdateZelCone(0.01);
  EXPECT_EQ(form->FStage, stZelCone);
  EXPECT_EQ(form->FLives, 3);
}

TEST_F(ZelCone, WinNeedsTheCentreStrictlyInside68) {
  const struct {
    double distance;
    bool wins;
  } cases[] = {{67.9, true}, {68, false}};
  for (const auto& c : cases) {
    StartOver();
    FreezeRings({200, 250, 300, 350, 400});
    // Straight below the core the distance is just the difference in y. The innermost ring at 200
    // is too far out to touch the player.
    ParkPlayer(kCx, kCy + c.distance);
    form->UpdateZelCone(0.01);
    EXPECT_EQ(form->FStage, c.wins ? stStageClear : stZelCone) << c.distance;
    // Index 1 is the sector entered in StartOver.
    EXPECT_EQ(form->FQuadCleared[1], c.wins) << c.distance;
    EXPECT_EQ(form->FScore, c.wins ? 1500 : 0) << c.distance;
    if (c.wins) {
      EXPECT_STREQ(form->FStageClearText, "ZEL DE-RESSED!");
      EXPECT_EQ(form->FStageClearTimer, 1.8);
      EXPECT_EQ(form->FLives, 3);
    }
  }
}

TEST_F(ZelCone, UntouchedRunEndsWithTheOutermostRingAtTheDeathLine) {
  // Level 1: (540 - 239) / 16.5 = 18.24 s, so the disc is lost in frame 365
  // of 0.05 s, and not before.
  form->FRandom.Seed(3);
  form->InitZelCone();
  int frames = 0;
  while (form->FStage == stZelCone && frames < 1000) {
    // The set-up leaves the player 505 below the core, where a growing ring would reach it before
    // the line at 540. In the corner it is out of reach, so only the line can end the run.
    ParkPlayer(844, 690);
    form->UpdateZelCone(0.05);
    ++frames;
  }
  EXPECT_EQ(frames, 365);
  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_EQ(form->FLives, 2);
}

// ---- the scene ----

class ZelConeScene : public ZelCone {
 protected:
  TBitmap bitmap{kPlayfieldWidth, kPlayfieldHeight};

  // The rounded middle of segment k's chord.
  void ChordMiddle(int ring, int k, int& x, int& y) const {
    const TZelRing& r = form->FZelRings[ring];
    // A segment is drawn as a straight chord over the first 0.92 of its sixteenth, leaving a small
    // space before the next. Its middle lies slightly inside the ring's radius, so the two end
    // points are averaged instead of taking a point on the arc.
    const double a1 = r.Angle + kTwoPi * k / 16, a2 = r.Angle + kTwoPi * (k + 0.92) / 16;
    x = static_cast<int>(std::nearbyint(kCx + r.Radius * (std::cos(a1) + std::cos(a2)) / 2));
    y = static_cast<int>(std::nearbyint(kCy + r.Radius * (std::sin(a1) + std::sin(a2)) / 2));
  }

  // Searches a square of side 2 * reach + 1, so a reach of 3 looks at 49 pixels. This allows for
  // rounding in where the lines land.
  int CountNear(int x, int y, int reach, TColor c) const {
    int n = 0;
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) n += bitmap.Pixel(x + dx, y + dy) == c;
    return n;
  }
};

TEST_F(ZelConeScene, PresentSegmentsAreDrawnInTheirColoursAndGapsAreDark) {
  FreezeRings({110, 160, 210, 260, 310});
  for (TZelRing& r : form->FZelRings) r.Angle = 0.1;
  ParkPlayer(844, 690);
  // Ring i misses segment i + 1 and keeps segment i + 2; both lie in the
  // lower half, clear of the core box, the player and the hint.
  for (int i = 0; i < 5; ++i) form->FZelRings[i].Segments[i + 1] = false;
  form->DrawZelConeScene(bitmap.Canvas());

  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TZelRing& r = form->FZelRings[i];
    int x, y;
    ChordMiddle(i, i + 2, x, y);
    EXPECT_EQ(bitmap.Pixel(x, y), r.CoreColor);
    // The glow is looked for around the middle because the core colour covers the middle itself.
    EXPECT_GT(CountNear(x, y, 3, r.GlowColor), 0);

    ChordMiddle(i, i + 1, x, y);
    EXPECT_EQ(CountNear(x, y, 3, r.CoreColor), 0);
    EXPECT_EQ(CountNear(x, y, 3, r.GlowColor), 0);
    EXPECT_EQ(bitmap.Pixel(x, y), 0u);
  }
}

TEST_F(ZelConeScene, CoreAndPlayerBoxesAreDrawn) {
  FreezeRings({200, 250, 300, 350, 400});
  // The player is about 493 from the core, well outside the largest ring at 400, so no ring is
  // drawn over its box.
  ParkPlayer(600, 650);
  form->DrawZelConeScene(bitmap.Canvas());
  // The middle of the core box's bottom side and of the player's left side.
  EXPECT_EQ(bitmap.Pixel(512, 200), 0xFF5A5Au);
  EXPECT_EQ(bitmap.Pixel(592, 650), 0x5FF5FFu);
}

}  // namespace
}  // namespace halvek
