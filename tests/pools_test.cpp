/*
 * Exercises the fixed arrays of shots, sparks and enemies in a form by writing slots directly,
 * calling the spawn, update or stage methods, and reading the slots back. The form is built
 * without FormCreate, so each test sets up the state it needs. Sparks placed beforehand carry a
 * marker in X, which lets the helpers tell them from what a spawn wrote. Spark randomness is
 * checked against a second generator with the same seed, so the number and order of draws matter
 * too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

// Marks a slot as taken by somebody else, in a way a spawn would never write.
constexpr double kForeign = -4321;

class Pools : public ::testing::Test {
 protected:
  void SetUp() override { form = std::make_unique<TForm1>(host); }

  void TakeSpark(int i) {
    form->FParticles[i] = {};
    form->FParticles[i].Active = true;
    form->FParticles[i].X = kForeign;
    form->FParticles[i].Life = 100;
  }
  // A slot counts as new when it is active and its X is not the marker. The indices come out in
  // ascending order, so comparing the list with an expected one checks which slots were filled,
  // not just how many.
  std::vector<int> NewSparks() const {
    std::vector<int> slots;
    for (int i = 0; i < kParticleCount; ++i)
      if (form->FParticles[i].Active && form->FParticles[i].X != kForeign) slots.push_back(i);
    return slots;
  }
  int ForeignSparks() const {
    int n = 0;
    for (const TParticle& p : form->FParticles) n += p.Active && p.X == kForeign;
    return n;
  }
  // Whether the trigger is in yet: a voice that never starts cannot be
  // checked for staying silent.
  bool LaserVoiceWorks() {
    // Tries the sound on a second form, so that the envelope of the form under test stays at zero
    // for the checks that follow.
    auto probe = std::make_unique<TForm1>(host);
    probe->StartLaserVoice();
    return probe->FLaserEnv != 0;
  }

  THeadlessHost host;
  std::unique_ptr<TForm1> form;
};

TEST_F(Pools, ShotTakesTheLowestFreeSlot) {
  // Leaves a hole at slot 1. A search that went on from the last active slot would pick 3, which
  // the final check rules out.
  form->FProjs[0].Active = true;
  form->FProjs[2].Active = true;
  form->SpawnProj(false, 2, 100, 200, 0.5, 300);
  const TProj& p = form->FProjs[1];
  ASSERT_TRUE(p.Active);
  EXPECT_FALSE(p.Friendly);
  EXPECT_EQ(p.X, 100);
  EXPECT_EQ(p.Y, 200);
  EXPECT_DOUBLE_EQ(p.VX, 300 * std::cos(0.5));
  EXPECT_DOUBLE_EQ(p.VY, 300 * std::sin(0.5));
  EXPECT_EQ(p.Bounces, 2);
  EXPECT_EQ(p.Life, 2.2);
  EXPECT_FALSE(form->FProjs[3].Active);
}

TEST_F(Pools, FriendlyShotStraightUp) {
  form->SpawnProj(true, 0, 512, 700, -std::numbers::pi / 2, 600);
  const TProj& p = form->FProjs[0];
  ASSERT_TRUE(p.Active);
  EXPECT_TRUE(p.Friendly);
  EXPECT_NE(p.VX, 0);  // cos(-pi/2) in doubles is tiny, not zero
  EXPECT_LT(std::fabs(p.VX), 1e-9);
  EXPECT_EQ(p.VY, -600);
}

TEST_F(Pools, OnlyFriendlyShotsMakeTheLaserSound) {
  if (!LaserVoiceWorks()) GTEST_SKIP() << "laser voice not in yet";
  form->SpawnProj(false, 1, 10, 10, 0, 100);
  // The hostile shot has to come first: after a friendly one the envelope would already be above
  // zero.
  EXPECT_EQ(form->FLaserEnv, 0);
  form->SpawnProj(true, 1, 10, 10, 0, 100);
  EXPECT_GT(form->FLaserEnv, 0);
}

TEST_F(Pools, FullShotPoolChangesNothing) {
  for (int i = 0; i < kProjCount; ++i) {
    form->FProjs[i] = {};
    form->FProjs[i].Active = true;
    form->FProjs[i].X = i;
    form->FProjs[i].Life = 0.5;
  }
  TProj before[kProjCount];
  std::memcpy(before, form->FProjs, sizeof before);
  form->SpawnProj(true, 3, 1, 2, 0, 500);
  form->SpawnProj(false, 3, 1, 2, 0, 500);
  EXPECT_EQ(std::memcmp(before, form->FProjs, sizeof before), 0);
  EXPECT_EQ(form->FLaserEnv, 0);  // a dropped shot is silent
}

TEST_F(Pools, SparksFillFreeSlotsLowestFirst) {
  struct TCase {
    const char* Name;
    std::vector<int> Free;  // empty: every slot free
    int Count;
    std::vector<int> Want;
  };
  auto range = [](int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
  };
  const TCase cases[] = {
      {"five free, thirty asked", {0, 7, 60, 118, 119}, 30, {0, 7, 60, 118, 119}},
      {"slots 0-9 taken", range(10, 120), 30, range(10, 40)},
      {"scattered 3, 50, 100", {3, 50, 100}, 10, {3, 50, 100}},
      {"scattered, fewer asked", {3, 50, 100}, 2, {3, 50}},
      {"none free", {}, 10, {}},
      {"count zero", range(0, 120), 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int i = 0; i < kParticleCount; ++i) TakeSpark(i);
    // The pool starts full and only the listed slots are opened, so an empty list leaves no room
    // at all. Want is then the first Count entries of Free: with 3, 50 and 100 open and 2 asked, 3
    // and 50 are filled and 100 stays inactive.
    for (int i : c.Free) form->FParticles[i].Active = false;
    const int foreign = ForeignSparks();
    form->SpawnExplosion(300, 400, c.Count, 0x00FFCC);
    EXPECT_EQ(NewSparks(), c.Want);
    EXPECT_EQ(ForeignSparks(), foreign);  // nothing taken over
    for (int i : c.Want) {
      const TParticle& p = form->FParticles[i];
      EXPECT_EQ(p.X, 300);
      EXPECT_EQ(p.Y, 400);
      EXPECT_EQ(p.Color, 0x00FFCCu);
    }
  }
}

// Each spark draws direction, speed and life, in that order, and a spark
// that finds no slot draws nothing.
TEST_F(Pools, SparkDrawsThreeRandomNumbersInOrder) {
  form->FRandom.Seed(20240611);
  TRandom ref;
  ref.Seed(20240611);
  // The taken slot sits between free ones: if skipping it cost any draws, the sparks in slots 2
  // and 3 would no longer match the reference.
  TakeSpark(1);
  form->SpawnExplosion(50, 60, 3, 0xFF0000);
  const int slots[] = {0, 2, 3};
  for (int i : slots) {
    SCOPED_TRACE(i);
    // Separate declarators are evaluated left to right, which fixes the order of the draws; three
    // calls as arguments of one function would not.
    const double r1 = ref.Real(), r2 = ref.Real(), r3 = ref.Real();
    const double a = 2 * std::numbers::pi * r1;
    const double s = 40 + 240 * r2;
    const TParticle& p = form->FParticles[i];
    EXPECT_DOUBLE_EQ(p.VX, s * std::cos(a));
    EXPECT_DOUBLE_EQ(p.VY, s * std::sin(a));
    EXPECT_DOUBLE_EQ(p.Life, 0.35 + 0.5 * r3);
    EXPECT_GE(p.Life, 0.35);
    EXPECT_LT(p.Life, 0.85);
    const double speed = std::hypot(p.VX, p.VY);
    EXPECT_GE(speed, 40 - 1e-9);
    EXPECT_LT(speed, 280);
  }
  for (int i = 0; i < kParticleCount; ++i)
    if (!form->FParticles[i].Active) TakeSpark(i);
  form->SpawnExplosion(50, 60, 5, 0xFF0000);
  // Both generators have given nine numbers by now, three for each of the three sparks; a single
  // draw by the dropped sparks would set them apart.
  EXPECT_EQ(form->FRandom.Next(), ref.Next());
}

TEST_F(Pools, SparkStepMovesAndRetires) {
  struct TCase {
    const char* Name;
    double Life, Dt;
    bool Alive;
  };
  const TCase cases[] = {
      {"life reaches exactly zero", 0.05, 0.05, false},
      {"quarter life in two eighths", 0.25, 0.125, true},  // first step leaves 0.125
      {"a little left", 0.0500001, 0.05, true},
      {"overshoot", 0.01, 0.05, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    form->FParticles[5] = {};
    TParticle& p = form->FParticles[5];
    p.Active = true;
    p.X = 10;
    p.Y = 20;
    p.VX = 100;
    p.VY = -40;
    p.Life = c.Life;
    form->UpdateParticles(c.Dt);
    // The step takes Dt off the life and retires the spark once nothing is left: 0.05 - 0.05 ends
    // it, 0.0500001 - 0.05 does not.
    EXPECT_EQ(p.Active, c.Alive);
    EXPECT_DOUBLE_EQ(p.X, 10 + 100 * c.Dt);  // moved even in its last step
    EXPECT_DOUBLE_EQ(p.Y, 20 - 40 * c.Dt);
  }
  // The second eighth brings a quarter to exactly zero.
  form->FParticles[5].Life = 0.25;
  // The last case retired this slot, so it has to be made active again. Both 0.25 and 0.125 are
  // exact in binary, so two steps leave exactly zero.
  form->FParticles[5].Active = true;
  form->UpdateParticles(0.125);
  form->UpdateParticles(0.125);
  EXPECT_FALSE(form->FParticles[5].Active);
}

TEST_F(Pools, SparksMoveOnEveryStage) {
  struct TCase {
    const char* Name;
    THalvekStage Stage;
  };
  for (const TCase& c : {TCase{"attract", stAttract}, TCase{"hub", stHub},
                         TCase{"stage clear", stStageClear}, TCase{"game over", stGameOver}}) {
    SCOPED_TRACE(c.Name);
    form->StartNewGame();
    form->FStage = c.Stage;
    // Outlasts the seven steps of 0.05 below, so the stage-clear pause cannot run out and change
    // the stage before the last check.
    form->FStageClearTimer = 10;
    form->FParticles[0] = {true, 100, 100, 50, 0, 0.3, 0xFFFFFF};
    form->UpdateGame(0.05);
    EXPECT_DOUBLE_EQ(form->FParticles[0].X, 102.5);
    for (int i = 0; i < 6; ++i) form->UpdateGame(0.05);
    EXPECT_FALSE(form->FParticles[0].Active);
    EXPECT_EQ(form->FStage, c.Stage);
  }
  // And in every arena, before the arena's own step.
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    form->StartNewGame();
    form->EnterSector(q);
    // Placed after EnterSector, which empties the pool.
    form->FParticles[0] = {true, 100, 100, 50, 0, 10, 0xFFFFFF};
    form->UpdateGame(0.02);
    EXPECT_DOUBLE_EQ(form->FParticles[0].X, 101);
  }
}

TEST_F(Pools, EnteringASectorEmptiesThePools) {
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    for (TProj& p : form->FProjs) p = {true, true, kForeign, 0, 0, 0, 0, 1};
    for (int i = 0; i < kParticleCount; ++i) TakeSpark(i);
    for (TEnemy& e : form->FEnemies) e = {true, false, kForeign, 0, 0, 0, 0, 0, 1};
    form->StartNewGame();
    form->EnterSector(q);
    // The arena's set-up may fill slots of its own; none of the old survive.
    int old = 0;
    for (const TProj& p : form->FProjs) old += p.Active && p.X == kForeign;
    for (const TEnemy& e : form->FEnemies) old += e.Active && e.X == kForeign;
    old += ForeignSparks();
    EXPECT_EQ(old, 0);
  }
}

TEST_F(Pools, LeavingAnArenaKeepsThePools) {
  form->StartNewGame();
  form->EnterSector(2);
  form->FProjs[7] = {true, false, 1, 2, 3, 4, 0, 1};
  form->FParticles[9] = {true, 1, 2, 0, 0, 0.5, 0x123456};
  form->LoseLife();
  EXPECT_TRUE(form->FProjs[7].Active);
  EXPECT_TRUE(form->FParticles[9].Active);
  while (form->FStage == stStageClear) form->UpdateGame(0.05);
  // Only the shot is checked again: the spark's life of 0.5 may run out while the loop steps the
  // game.
  EXPECT_TRUE(form->FProjs[7].Active);  // until the next sector is entered
}

}  // namespace
}  // namespace halvek
