/*
 * Drives the game's stages on a headless host, without the frame tick: hub, sector, pause and back
 * to the hub or on to game over. Tests write the form's fields directly to set up a situation,
 * then call the transitions or step time with UpdateGame and check stage, score, discs, level and
 * selection. Key state and the two locks are plain fields that carry over between frames, so a
 * test has to release or clear them itself where the frame tick would.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

// Gives each test a fresh form with a high score of 25000. The host is declared before the form,
// so it is built first and destroyed last, which the form relies on as it is constructed with the
// host.
class StageMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(host);
    form->FHighScore = 25000;
  }
  // Sets all five keys at once, so any key passed as false is released. The navigation and fire
  // locks are not touched.
  void Keys(bool left, bool right, bool up, bool down, bool fire) {
    form->FKeyLeft = left;
    form->FKeyRight = right;
    form->FKeyUp = up;
    form->FKeyDown = down;
    form->FKeyFire = fire;
  }
  // Frames of the pause at the largest frame time until it ends.
  int PauseFrames() {
    int frames = 0;
    // The bound keeps a pause that never ends from hanging the test; it would show up as a count
    // of 1000.
    while (form->FStage == stStageClear && frames < 1000) {
      form->UpdateGame(0.05);
      ++frames;
    }
    return frames;
  }

  THeadlessHost host;
  std::unique_ptr<TForm1> form;
};

TEST_F(StageMachine, NewGameKeepsTheHighScoreAndTheClock) {
  form->FHighScore = 31000;
  form->FGameTime = 12.5;
  form->FScore = 999;
  form->FLevel = 4;
  form->FLives = 0;
  form->FSelectedQuad = 3;
  for (bool& c : form->FQuadCleared) c = true;
  form->FFireLock = true;
  form->FStage = stGameOver;
  form->StartNewGame();
  EXPECT_EQ(form->FStage, stHub);
  EXPECT_EQ(form->FScore, 0);
  EXPECT_EQ(form->FLives, 3);
  EXPECT_EQ(form->FLevel, 1);  // not 2: clearing the marks first means no level-up
  EXPECT_EQ(form->FNextExtraLife, 15000);
  EXPECT_EQ(form->FSelectedQuad, 0);
  for (bool c : form->FQuadCleared) EXPECT_FALSE(c);
  EXPECT_EQ(form->FHighScore, 31000);
  EXPECT_EQ(form->FGameTime, 12.5);
  // The fire lock survives the restart. LockedFireEntersNothing shows what this does: a fire key
  // still held cannot enter a sector.
  EXPECT_TRUE(form->FFireLock);
}

TEST_F(StageMachine, ExtraDiscsAndHighScore) {
  struct TCase {
    const char* Name;
    int Score, Points;
    int WantScore, WantLives, WantNext, WantHigh;
  };
  const TCase cases[] = {
      {"just short", 14000, 999, 14999, 3, 15000, 25000},
      {"exactly the threshold", 14000, 1000, 15000, 4, 30000, 25000},
      {"two thresholds in one call: one disc", 14000, 16000, 30000, 4, 30000, 30000},
      {"equal to the high score", 24000, 1000, 25000, 3, 30000, 25000},
      {"one past the high score", 25000, 1, 25001, 3, 30000, 25001},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    form->StartNewGame();
    // Set again in each round because StartNewGame keeps the high score, and an earlier case may
    // have raised it.
    form->FHighScore = 25000;
    form->FScore = c.Score;
    // StartNewGame leaves the threshold at 15000. A case that starts beyond it would otherwise
    // earn a disc that its row does not expect.
    if (c.Score >= 15000) form->FNextExtraLife = 30000;
    form->AddScore(c.Points);
    EXPECT_EQ(form->FScore, c.WantScore);
    EXPECT_EQ(form->FLives, c.WantLives);
    EXPECT_EQ(form->FNextExtraLife, c.WantNext);
    EXPECT_EQ(form->FHighScore, c.WantHigh);
  }
}

TEST_F(StageMachine, SecondDiscOfADoubleThresholdComesWithTheNextCall) {
  form->StartNewGame();
  form->AddScore(14000);
  // The score jumps from 14000 to 30000, but one call grants one disc and moves the threshold by
  // 15000 to 30000. The score has already reached that, so the next call pays out even with 0
  // points; the one after finds 30000 below 45000 and does nothing.
  form->AddScore(16000);
  ASSERT_EQ(form->FLives, 4);
  form->AddScore(0);
  EXPECT_EQ(form->FLives, 5);
  EXPECT_EQ(form->FNextExtraLife, 45000);
  form->AddScore(0);
  EXPECT_EQ(form->FLives, 5);
}

TEST_F(StageMachine, FourthSectorRaisesTheLevelAfterThePause) {
  form->StartNewGame();
  form->FScore = 12000;
  // With these three marks set, clearing sector 3 completes the set. The return to the hub then
  // finds all four, raises the level and wipes the marks.
  form->FQuadCleared[0] = form->FQuadCleared[1] = form->FQuadCleared[2] = true;
  form->EnterSector(3);
  form->SectorCleared(3);
  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_STREQ(form->FStageClearText, "VYR TOWER ACCESSED");
  EXPECT_EQ(form->FStageClearTimer, 1.8);
  EXPECT_EQ(form->FNextStageAfterClear, stHub);
  // Sector 3 is worth 1500 at level 1, on top of the 12000 set above.
  EXPECT_EQ(form->FScore, 13500);
  EXPECT_EQ(form->FLevel, 1);  // not yet: the level rises on entering the hub

  // 1.8 s at the largest frame time: 36 frames, the last one is the hub's.
  EXPECT_EQ(PauseFrames(), 36);
  EXPECT_EQ(form->FStage, stHub);
  EXPECT_EQ(form->FLevel, 2);
  EXPECT_EQ(form->FScore, 15500);  // 2000 for reaching level 2...
  EXPECT_EQ(form->FLives, 4);      // ...which passes 15000
  EXPECT_EQ(form->FNextExtraLife, 30000);
  EXPECT_EQ(form->FSelectedQuad, 0);
  for (bool c : form->FQuadCleared) EXPECT_FALSE(c);
}

TEST_F(StageMachine, LostDiscPausesThenPicksTheLowestUnclearedSector) {
  form->StartNewGame();
  // Leaves sectors 1 and 3 open. The disc is lost in 3, so a selection of 1 shows that the lowest
  // open sector wins.
  form->FQuadCleared[0] = form->FQuadCleared[2] = true;
  form->EnterSector(3);
  form->LoseLife();
  EXPECT_EQ(form->FLives, 2);
  EXPECT_EQ(form->FStage, stStageClear);
  EXPECT_STREQ(form->FStageClearText, "DE-RESSED - TRY AGAIN");
  EXPECT_EQ(form->FStageClearTimer, 1.6);
  // 1.6 s at 0.05 s a frame makes 32 frames.
  EXPECT_EQ(PauseFrames(), 32);
  EXPECT_EQ(form->FStage, stHub);
  EXPECT_EQ(form->FSelectedQuad, 1);  // not the sector just played
  EXPECT_EQ(form->FLevel, 1);
}

TEST_F(StageMachine, LastDiscEndsTheGameAtOnce) {
  form->StartNewGame();
  form->EnterSector(1);
  form->FLives = 1;
  // Text and timer get values that LoseLife would overwrite if it started a pause. They must come
  // through unchanged, as the last disc skips the pause.
  form->FStageClearText = "SECTOR SECURED";
  form->FStageClearTimer = 0.7;
  form->LoseLife();
  EXPECT_EQ(form->FStage, stGameOver);
  EXPECT_EQ(form->FLives, 0);
  EXPECT_STREQ(form->FStageClearText, "SECTOR SECURED");
  EXPECT_EQ(form->FStageClearTimer, 0.7);
  // Game over waits for fire, which is the frame tick's business.
  for (int i = 0; i < 100; ++i) form->UpdateGame(0.05);
  EXPECT_EQ(form->FStage, stGameOver);
}

// The sectors form a two by two grid, 0 and 1 above 2 and 3. A horizontal key swaps the column and
// a vertical one the row, whichever way it points, so the walk below goes 0, 1, 3, 2, 0. Each move
// needs a frame with no direction held before the next one counts.
TEST_F(StageMachine, HubNavigation) {
  form->StartNewGame();
  form->FFireLock = false;
  // Left and Up together: the horizontal key hides the vertical one.
  Keys(true, false, true, false, false);
  form->UpdateGame(0.02);
  EXPECT_EQ(form->FSelectedQuad, 1);
  EXPECT_TRUE(form->FNavLock);
  // Still held, then Up alone while the lock stands: nothing moves.
  form->UpdateGame(0.02);
  Keys(false, false, true, false, false);
  form->UpdateGame(0.02);
  EXPECT_EQ(form->FSelectedQuad, 1);
  // All released, then Up pressed again: the row changes.
  Keys(false, false, false, false, false);
  form->UpdateGame(0.02);
  EXPECT_FALSE(form->FNavLock);
  // This press is Down, which swaps the row and takes the selection from 1 to 3.
  Keys(false, false, false, true, false);
  form->UpdateGame(0.02);
  EXPECT_EQ(form->FSelectedQuad, 3);
  // Right does what Left does, Down what Up does.
  Keys(false, false, false, false, false);
  form->UpdateGame(0.02);
  Keys(false, true, false, false, false);
  form->UpdateGame(0.02);
  EXPECT_EQ(form->FSelectedQuad, 2);
  Keys(false, false, false, false, false);
  form->UpdateGame(0.02);
  Keys(false, false, true, false, false);
  form->UpdateGame(0.02);
  EXPECT_EQ(form->FSelectedQuad, 0);
  EXPECT_EQ(form->FStage, stHub);
}

TEST_F(StageMachine, DirectionAndFireInOneFrameEnterTheNewSector) {
  struct TCase {
    const char* Name;
    bool Left, Right, Up, Down;
    int From, Sector;
    THalvekStage Stage;
  };
  const TCase cases[] = {
      {"right from 0", false, true, false, false, 0, 1, stZelCone},
      {"down from 0", false, false, false, true, 0, 2, stTanks},
      {"left from 2", true, false, false, false, 2, 3, stVyrTower},
      {"up from 2", false, false, true, false, 2, 0, stVoltbikes},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    form->StartNewGame();
    form->FSelectedQuad = c.From;
    // Both locks are still set from the round before, and either one would block the move or the
    // entry.
    form->FNavLock = false;
    form->FFireLock = false;
    Keys(c.Left, c.Right, c.Up, c.Down, true);
    form->UpdateGame(0.02);
    // The direction is handled before fire within a frame, so the sector entered is the new one
    // and not the one selected when the frame began.
    EXPECT_EQ(form->FSelectedQuad, c.Sector);
    EXPECT_EQ(form->FStage, c.Stage);
    EXPECT_TRUE(form->FFireLock);
  }
}

TEST_F(StageMachine, LockedFireEntersNothing) {
  form->StartNewGame();
  form->FFireLock = true;
  Keys(false, false, false, false, true);
  for (int i = 0; i < 10; ++i) form->UpdateGame(0.02);
  EXPECT_EQ(form->FStage, stHub);
  EXPECT_TRUE(form->FFireLock);  // only the frame tick clears it
}

TEST_F(StageMachine, ClearedSectorCanBeReplayedForItsBonusAgain) {
  form->StartNewGame();
  form->FFireLock = false;
  Keys(false, false, false, false, true);
  form->UpdateGame(0.02);
  ASSERT_EQ(form->FStage, stVoltbikes);
  form->SectorCleared(0);
  EXPECT_EQ(PauseFrames(), 36);
  // Sector 0 is now marked, so the hub selects 1 as the lowest one still open.
  EXPECT_EQ(form->FSelectedQuad, 1);
  // Back to the cleared sector and win it again.
  form->FFireLock = false;
  // Left moves from 1 back to 0 and fire enters it in the same frame.
  Keys(true, false, false, false, true);
  form->UpdateGame(0.02);
  ASSERT_EQ(form->FStage, stVoltbikes);
  EXPECT_EQ(form->FSelectedQuad, 0);
  form->SectorCleared(0);
  // Two wins at 1000 each. The level stays at 1 because winning sector 0 twice still marks just
  // one of the four.
  EXPECT_EQ(form->FScore, 2000);
  EXPECT_EQ(form->FLevel, 1);
  EXPECT_EQ(PauseFrames(), 36);
  EXPECT_EQ(form->FSelectedQuad, 1);
}

// Fire released once in the sector and held through the end of the pause:
// the first hub frame enters the selected sector.
TEST_F(StageMachine, FireHeldThroughThePauseEntersAtOnce) {
  form->StartNewGame();
  form->EnterSector(0);
  // Stands in for the release of fire, since the frame tick that clears the lock does not run
  // here.
  form->FFireLock = false;
  form->SectorCleared(0);
  Keys(false, false, false, false, true);
  // The last of the 36 frames only switches to the hub and does not look at fire yet; entering
  // takes the next frame.
  EXPECT_EQ(PauseFrames(), 36);
  ASSERT_EQ(form->FStage, stHub);
  form->UpdateGame(0.05);
  EXPECT_EQ(form->FStage, stZelCone);
}

TEST_F(StageMachine, EachSectorStartsItsOwnArena) {
  const THalvekStage want[] = {stVoltbikes, stZelCone, stTanks, stVyrTower};
  for (int q = 0; q < 4; ++q) {
    // Starts over each time so that no mark, score or selection carries into the next sector.
    form->StartNewGame();
    form->EnterSector(q);
    EXPECT_EQ(form->FStage, want[q]) << q;
    EXPECT_EQ(form->FSelectedQuad, q);
  }
}

TEST_F(StageMachine, PauseEndsOnTheFrameTheTimerReachesZero) {
  form->StartNewGame();
  form->EnterSector(2);
  form->SectorCleared(2);
  form->FStageClearTimer = 0.1;
  form->UpdateGame(0.05);
  EXPECT_EQ(form->FStage, stStageClear);
  // Set afresh, so that subtracting the same 0.05 gives exactly 0 whatever rounding the earlier
  // step left. A timer of exactly 0 already ends the pause.
  form->FStageClearTimer = 0.05;
  form->UpdateGame(0.05);  // exactly 0
  EXPECT_EQ(form->FStage, stHub);
}

}  // namespace
}  // namespace halvek
