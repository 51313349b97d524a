#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

TEST(ShellStartUp, CreateSetsUpTheWindowAndTheGame) {
  THeadlessHost host;
  host.FailAudioOpen = true;  // no sound card: nothing draws on the noise yet
  // With the counter already past zero, FLastTick can match it below only if FormCreate read the
  // clock.
  host.AdvanceClock(2.0);
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  EXPECT_FALSE(host.Caption().empty());
  int w = 0, h = 0;
  host.GetClientSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  ASSERT_NE(form->FBackBuffer, nullptr);
  EXPECT_EQ(form->FBackBuffer->Width(), 1024);
  EXPECT_EQ(form->FBackBuffer->Height(), 768);
  ASSERT_NE(form->FScreenBuffer, nullptr);
  EXPECT_EQ(form->FScreenBuffer->Width, 0);  // sized by the first present
  EXPECT_EQ(form->FFreq, THeadlessHost::kFrequency);
  EXPECT_EQ(form->FLastTick, host.QueryCounter());
  EXPECT_EQ(form->FNoiseSeed, 0x55AA33CCu);
  EXPECT_EQ(form->FStage, stAttract);
  EXPECT_EQ(form->FHighScore, 25000);
  EXPECT_EQ(form->FScore, 0);
  EXPECT_EQ(form->FLives, 0);
  EXPECT_EQ(form->FLevel, 0);
  EXPECT_TRUE(host.IdleInstalled());
  EXPECT_EQ(host.PresentCount(), 0);
  form->FormDestroy();
}

TEST(ShellStartUp, AudioRunsFromCreateToDestroy) {
  THeadlessHost host;
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  THeadlessWaveOut* audio = host.Audio();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->QueuedCount(), kWaveBufferCount);  // queued before the first frame
  EXPECT_TRUE(host.IdleInstalled());
  form->FormDestroy();
  EXPECT_FALSE(host.IdleInstalled());
  // The wave-out object is read after the form has closed it, so it must outlive FormDestroy.
  EXPECT_TRUE(audio->Closed);
  EXPECT_EQ(form->FBackBuffer, nullptr);
  EXPECT_EQ(form->FScreenBuffer, nullptr);
}

class FrameTick : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(host);
    form->FormCreate();
  }
  void TearDown() override { form->FormDestroy(); }

  // One idle call after the clock moved by `seconds`; returns Done.
  bool Frame(double seconds = 1.0 / 60) {
    host.AdvanceClock(seconds);
    // Starts as true so that a false result proves AppIdle wrote it.
    bool done = true;
    form->AppIdle(done);
    return done;
  }
  // The dt of one frame, read off the game clock.
  double StepTime(double seconds) {
    form->FGameTime = 0;
    Frame(seconds);
    return form->FGameTime;
  }
  // Sets the complete key state: keys not listed are released, and an empty list lets go of all of
  // them.
  void Hold(std::initializer_list<int> keys) {
    host.ReleaseAllKeys();
    for (int k : keys) host.SetKey(k, true);
  }

  THeadlessHost host;
  std::unique_ptr<TForm1> form;
};

TEST_F(FrameTick, FirstFrameAfterStartIsClamped) {
  host.AdvanceClock(3.0);  // the window took its time to appear
  bool done = true;
  form->AppIdle(done);
  EXPECT_EQ(form->FGameTime, 0.05);
  // FLastTick moves to the present even though the step was cut to 0.05, so the remaining 2.95 s
  // are dropped and not paid out over later frames.
  EXPECT_EQ(form->FLastTick, host.QueryCounter());
}

TEST_F(FrameTick, FrameTimeClampTable) {
  struct TCase {
    const char* Name;
    std::int64_t Ticks;
    double Expected;
  };
  constexpr std::int64_t f = THeadlessHost::kFrequency;
  const TCase cases[] = {
      {"sixtieth", f / 60, static_cast<double>(static_cast<long double>(f / 60) / f)},
      {"exactly the limit", f / 20, 0.05},
      {"one tick over", f / 20 + 1, 0.05},
      {"ten seconds", 10 * f, 0.05},
      {"no time at all", 0, 0.0},
      {"the clock set back a tick", -1, 0.0},
      {"the clock set back an hour", -3600 * f, 0.0},
  };
  Frame();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    form->FGameTime = 0;
    host.AdvanceTicks(c.Ticks);
    bool done = true;
    form->AppIdle(done);
    EXPECT_EQ(form->FGameTime, c.Expected);
  }
}

TEST_F(FrameTick, FrameTimeThatIsNotANumberBecomesTheLimit) {
  Frame();
  // NaN fails every ordered comparison, so a plain test for greater than 0.05 would let 0 / 0
  // through, and FGameTime would stay NaN from then on. The clamp has to send such a result to the
  // limit.
  form->FFreq = 0;
  // 0 / 0: no ticks elapsed against a zero frequency.
  EXPECT_EQ(StepTime(0), 0.05);
  // n / 0 is infinite, which the clamp also catches.
  EXPECT_EQ(StepTime(0.01), 0.05);
}

TEST_F(FrameTick, AClockSetBackFreezesTheGameInsteadOfRunningItBackwards) {
  // A lost disc's pause, then the clock an hour back: the pause waits, and
  // ends after its own 1.6 s once time runs forwards again.
  Frame();
  form->StartNewGame();
  form->LoseLife();
  ASSERT_EQ(form->FStage, stStageClear);
  const double pause = form->FStageClearTimer, gameTime = form->FGameTime;
  host.AdvanceTicks(-3600 * THeadlessHost::kFrequency);
  Frame(0);
  EXPECT_EQ(form->FStageClearTimer, pause);
  EXPECT_EQ(form->FGameTime, gameTime);
  for (int i = 0; i < 40 && form->FStage == stStageClear; ++i) Frame(0.05);
  EXPECT_EQ(form->FStage, stHub);
}

TEST_F(FrameTick, GameTimeAddsUpAndSurvivesANewGame) {
  // This frame counts as 0.05; 100 steps of 0.01 bring the clock to 1.05, and the 0.02 frame that
  // starts the game to 1.07. Starting a game must not reset it.
  Frame(1.0);
  for (int i = 0; i < 100; ++i) Frame(0.01);
  EXPECT_NEAR(form->FGameTime, 0.05 + 1.0, 1e-9);
  Hold({vk::Space});
  Frame(0.02);
  ASSERT_EQ(form->FStage, stHub);
  EXPECT_NEAR(form->FGameTime, 1.07, 1e-9);
}

TEST_F(FrameTick, EveryFramePresentsOnceSleepsOnceAndAsksForMore) {
  for (int i = 1; i <= 5; ++i) {
    EXPECT_FALSE(Frame());
    EXPECT_EQ(host.PresentCount(), i);
    EXPECT_EQ(host.SleepCount(), i);
  }
  EXPECT_EQ(host.PresentedWidth(), 1024);
  EXPECT_EQ(host.PresentedHeight(), 768);
}

// The clock stands still in a headless sleep, so the test lets it pass.
// Sleeps come in whole milliseconds, yet the frames keep the cap's rate; a
// frame that overran by more than a turn makes the next ones wait their
// full turn instead of hurrying to catch up.
TEST_F(FrameTick, FrameCapHoldsTheRate) {
  form->FFrameCap = 60;
  auto frame = [&](double work) {
    const int before = host.SleptMs();
    Frame(work);
    const int slept = host.SleptMs() - before;
    host.AdvanceClock(slept / 1000.0);
    return slept;
  };
  const std::int64_t start = host.QueryCounter();
  for (int i = 0; i < 120; ++i) frame(0.005);
  const double seconds =
      static_cast<double>(host.QueryCounter() - start) / THeadlessHost::kFrequency;
  EXPECT_NEAR(seconds, 2.0 + 0.005, 0.002);
  EXPECT_EQ(frame(0.1), 16);
  EXPECT_EQ(frame(0.010), 7);  // with the 0.67 ms the last sleep left over
}

TEST_F(FrameTick, KeyTable) {
  struct TCase {
    const char* Name;
    std::initializer_list<int> Keys;
    bool Left, Right, Up, Down, Fire;
  };
  // Opposite directions are reported together, not cancelled. The rows share one form, so each
  // poll must also drop what the row before set: after A and left together, the right arrow row
  // needs FKeyLeft back at false.
  const TCase cases[] = {
      {"nothing", {}, false, false, false, false, false},
      {"left arrow", {vk::Left}, true, false, false, false, false},
      {"A", {vk::A}, true, false, false, false, false},
      {"A and left together", {vk::A, vk::Left}, true, false, false, false, false},
      {"right arrow", {vk::Right}, false, true, false, false, false},
      {"D", {vk::D}, false, true, false, false, false},
      {"up arrow", {vk::Up}, false, false, true, false, false},
      {"W", {vk::W}, false, false, true, false, false},
      {"down arrow", {vk::Down}, false, false, false, true, false},
      {"S", {vk::S}, false, false, false, true, false},
      {"space", {vk::Space}, false, false, false, false, true},
      {"return", {vk::Return}, false, false, false, false, true},
      {"control", {vk::Control}, false, false, false, false, true},
      {"left and right", {vk::Left, vk::D}, true, true, false, false, false},
      {"all at once",
       {vk::A, vk::Right, vk::W, vk::Down, vk::Return},
       true,
       true,
       true,
       true,
       true},
      {"unmapped keys", {0x51, 0x45, vk::F11}, false, false, false, false, false},
  };
  // A stage where fire only sets flags.
  form->FStage = stStageClear;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Hold(c.Keys);
    form->PollInput();
    EXPECT_EQ(form->FKeyLeft, c.Left);
    EXPECT_EQ(form->FKeyRight, c.Right);
    EXPECT_EQ(form->FKeyUp, c.Up);
    EXPECT_EQ(form->FKeyDown, c.Down);
    EXPECT_EQ(form->FKeyFire, c.Fire);
  }
  EXPECT_FALSE(host.CloseRequested());
}

TEST_F(FrameTick, UnfocusedWindowSeesNoKeysAndKeepsItsLocks) {
  Hold({vk::Left, vk::Right, vk::Up, vk::Down, vk::Space});
  form->FStage = stStageClear;
  form->PollInput();
  ASSERT_TRUE(form->FKeyLeft && form->FKeyFire);

  form->FStage = stAttract;
  // The locks start with opposite values, so a change to either one shows. With focus, held Space
  // and a clear fire lock would start a game on this screen.
  form->FFireLock = false;
  form->FNavLock = true;
  host.SetFocused(false);
  Hold({vk::Left, vk::Right, vk::Up, vk::Down, vk::Space, vk::Escape});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Frame());
  EXPECT_FALSE(form->FKeyLeft || form->FKeyRight || form->FKeyUp || form->FKeyDown ||
               form->FKeyFire);
  EXPECT_FALSE(host.CloseRequested());  // Escape is not looked at
  EXPECT_EQ(form->FStage, stAttract);   // and fire starts no game
  EXPECT_FALSE(form->FFireLock);
  EXPECT_TRUE(form->FNavLock);
  EXPECT_EQ(host.PresentCount(), 3);  // play goes on

  // A fire lock set before losing the focus stays set too.
  form->FFireLock = true;
  Frame();
  EXPECT_TRUE(form->FFireLock);

  host.SetFocused(true);
  Hold({vk::Space});
  // The lock survived the time without focus, so Space held on return does nothing. A frame with
  // no keys clears it, and the next press starts the game.
  Frame();
  EXPECT_EQ(form->FStage, stAttract);  // still locked from before
  Hold({});
  Frame();
  Hold({vk::Space});
  Frame();
  EXPECT_EQ(form->FStage, stHub);
}

TEST(FrameTickEscape, ClosesFromEveryStageAndLeavesTheFlags) {
  for (THalvekStage stage :
       {stAttract, stHub, stVoltbikes, stZelCone, stTanks, stVyrTower, stStageClear, stGameOver}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(stage)));
    // Each stage gets a fresh host, since a close request left over from the previous one would
    // hide a missing one.
    THeadlessHost host;
    auto form = std::make_unique<TForm1>(host);
    form->FormCreate();
    form->FStage = stage;
    form->FStageClearTimer = 10;
    // Left is set but not held, and Right is held but not set. Both flags staying as they are
    // shows that Escape ends the poll before any direction is written.
    form->FKeyLeft = true;
    form->FKeyUp = true;
    form->FFireLock = false;
    // Fire with a clear lock would start a game on the attract and game-over
    // screens; Escape wins.
    host.SetKey(vk::Escape, true);
    host.SetKey(vk::Right, true);
    host.SetKey(vk::Space, true);
    form->PollInput();
    EXPECT_TRUE(host.CloseRequested());
    EXPECT_TRUE(form->FKeyLeft);
    EXPECT_FALSE(form->FKeyRight);
    EXPECT_TRUE(form->FKeyUp);
    EXPECT_FALSE(form->FKeyDown);
    EXPECT_FALSE(form->FKeyFire);
    EXPECT_FALSE(form->FFireLock);
    EXPECT_EQ(form->FStage, stage);
    EXPECT_EQ(form->FScore, 0);
    form->FormDestroy();
  }
}

TEST_F(FrameTick, EscapeDuringAFrameStillFinishesIt) {
  Frame();
  Hold({vk::Escape});
  EXPECT_FALSE(Frame());
  EXPECT_TRUE(host.CloseRequested());
  // Escape asks the host to close but the frame carries on, so both frames are presented.
  EXPECT_EQ(host.PresentCount(), 2);
}

TEST_F(FrameTick, HeldFireStartsOneGameAndTheHubWaitsForAFreshPress) {
  Frame();
  Hold({vk::Return});
  Frame();
  ASSERT_EQ(form->FStage, stHub);
  EXPECT_TRUE(form->FFireLock);
  EXPECT_EQ(form->FLives, 3);
  form->FScore = 1234;  // a second new game would reset it
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(form->FStage, stHub);
  EXPECT_EQ(form->FScore, 1234);
  Hold({});
  // The frame without keys clears the lock and chooses nothing itself; entering the sector takes
  // the Control press after it.
  Frame();
  EXPECT_FALSE(form->FFireLock);
  EXPECT_EQ(form->FStage, stHub);
  Hold({vk::Control});
  Frame();
  EXPECT_EQ(form->FStage, stVoltbikes);
  EXPECT_TRUE(form->FFireLock);
}

// From a sector with fire released once since entering it: the last disc is
// lost while fire is held, and the next frame starts a new game.
TEST_F(FrameTick, FireHeldThroughTheLastDiscStartsANewGameNextFrame) {
  struct TCase {
    const char* Name;
    bool ReleasedInSector;
    THalvekStage After;
  };
  for (const TCase& c :
       {TCase{"released once", true, stHub}, TCase{"held since entering", false, stGameOver}}) {
    SCOPED_TRACE(c.Name);
    // Both cases share one form, and the first ends in the hub with the lock set.
    form->FStage = stAttract;
    form->FFireLock = false;
    Hold({vk::Space});
    Frame();
    // The press above started the game and set the lock. This release clears it, so the next press
    // can enter the sector, which sets it again.
    Hold({});
    Frame();
    Hold({vk::Space});
    Frame();
    ASSERT_EQ(form->FStage, stVoltbikes);
    if (c.ReleasedInSector) {
      // This release clears the lock set on entry, and the new press is first polled on the
      // game-over screen, where it starts a game. Without the release the lock is still set there
      // and the held key is ignored.
      Hold({});
      Frame();
      Hold({vk::Space});
    }
    form->FScore = 777;
    form->FLives = 1;
    form->LoseLife();
    ASSERT_EQ(form->FStage, stGameOver);
    Frame();
    EXPECT_EQ(form->FStage, c.After);
    if (c.After == stHub) {
      EXPECT_EQ(form->FScore, 0);
      EXPECT_EQ(form->FLives, 3);
      EXPECT_TRUE(form->FFireLock);
    } else {
      EXPECT_EQ(form->FScore, 777);
    }
  }
}

}  // namespace
}  // namespace halvek
