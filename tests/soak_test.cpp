#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "lib/soak_checker.h"
#include "lib/soak_driver.h"
#include "platform/headless/headless_host.h"

namespace halvek::tools {
namespace {

TEST(SoakRun, ShortSoakHoldsEveryCheck) {
  TSoakSetup setup;
  setup.HoursPerArena = 40.0 / 3600;  // 40 s of each arena, about four minutes in all
  setup.Seed = 3;
  setup.RenderEvery = 4;
  TSoakReport report;
  ASSERT_TRUE(RunSoak(setup, report)) << report.Failure;
  EXPECT_TRUE(report.Failure.empty());
  // Relies on the arenas being consecutive values of the stage enum, which also index
  // StageSeconds.
  for (int s = stVoltbikes; s <= stVyrTower; ++s) EXPECT_GE(report.StageSeconds[s], 40.0) << s;
  // The run went through whole games, not just the arenas.
  EXPECT_GE(report.Games, 2);
  EXPECT_GE(report.GameOvers, 1);
  EXPECT_GE(report.LivesLost, 3);
  EXPECT_GE(report.LevelUps, 1);
  EXPECT_GT(report.StageSeconds[stHub], 0);
  EXPECT_GT(report.StageSeconds[stStageClear], 0);
  EXPECT_GT(report.StageSeconds[stGameOver], 0);
  // Drawing one frame in four gives about 25 percent; a bound of a fifth leaves some slack.
  EXPECT_GT(report.RenderedFrames, report.Frames / 5);
  // The sound device kept pace: one buffer per 512 samples of game time.
  double total = 0;
  for (double t : report.StageSeconds) total += t;
  // At 22050 samples per second this is about 43 buffers for each second of game time, summed over
  // all stages. Two buffers of tolerance cover the rounding to whole buffers.
  EXPECT_NEAR(static_cast<double>(report.AudioBuffers), total * kSampleRate / kWaveBufferSamples,
              2.0);
}

// Every frame presents only what changed; each is also composed whole and
// compared, and what reached the window is compared with the surface. The
// sizes: the playfield's own, a stretch with bars at the sides, and 4K.
TEST(SoakRun, DamagedPresentsEqualWholeFramesThroughEveryStage) {
  const struct {
    int W;
    int H;
  } sizes[] = {{1024, 768}, {1920, 1080}, {3840, 2160}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.W) + "x" + std::to_string(size.H));
    TSoakSetup setup;
    setup.HoursPerArena = 5.0 / 3600;
    setup.Seed = 9;  // a run that reaches the game-over screen early
    setup.RenderEvery = 1;
    setup.ClientWidth = size.W;
    setup.ClientHeight = size.H;
    setup.CheckPresent = true;
    TSoakReport report;
    ASSERT_TRUE(RunSoak(setup, report)) << report.Failure;
    for (int s = stAttract; s <= stGameOver; ++s) EXPECT_GT(report.StageSeconds[s], 0) << s;
  }
}

// Both runs happen in one process, so state left behind by the first can show up as a difference
// in the summaries.
TEST(SoakRun, SameSeedSameRun) {
  TSoakSetup setup;
  setup.HoursPerArena = 5.0 / 3600;
  setup.Seed = 11;
  TSoakReport a, b;
  ASSERT_TRUE(RunSoak(setup, a)) << a.Failure;
  ASSERT_TRUE(RunSoak(setup, b)) << b.Failure;
  EXPECT_EQ(a.Summary(), b.Summary());
}

// A fresh game in one of the arenas that every check accepts, for planting
// one fault.
class SoakChecker : public ::testing::Test {
 protected:
  void SetUp() override { form = NewForm(); }
  void TearDown() override { form->FormDestroy(); }

  std::unique_ptr<TForm1> NewForm() {
    // Without an audio device no sound buffers are filled while the test works on the form.
    host.FailAudioOpen = true;
    auto f = std::make_unique<TForm1>(host);
    f->FormCreate();
    // Seeded after FormCreate, so that the game set up next draws from a known state whatever
    // start-up did.
    f->FRandom.Seed(5);
    return f;
  }

  // Lets the checker see the sound game once and says whether it still
  // accepts it after the fault.
  bool Accepts(int quad, const std::function<void(TForm1&)>& fault, std::string& why) {
    std::unique_ptr<TForm1> f = NewForm();
    f->StartNewGame();
    // Gives the score something to lose: the falling-score case takes 50 away, leaving 450, which
    // is wrong only in comparison with the 500 seen before.
    f->AddScore(500);
    f->EnterSector(quad);
    // The cases damage sparks 0 and 3 and shot 0, so these have to be in play, and they are added
    // once the arena has been entered.
    f->SpawnExplosion(500, 400, 20, 0xFF5050);
    f->SpawnProj(true, 0, 500, 600, -1.5, 600);
    // One checker makes both calls. Faults such as a falling score, a level jump or time running
    // back show only against the state it saw in the first call.
    TInvariantChecker checker;
    bool accepted = checker.Check(*f, why);
    // A refusal here returns false, just what the caller expects of a planted fault; ADD_FAILURE
    // is what makes the test fail all the same.
    if (!accepted) {
      ADD_FAILURE() << "the sound game was refused: " << why;
    } else {
      fault(*f);
      accepted = checker.Check(*f, why);
    }
    f->FormDestroy();
    return accepted;
  }

  // Declared before `form`, which is built on it: members are destroyed in reverse order, so the
  // host outlives the form.
  THeadlessHost host;
  std::unique_ptr<TForm1> form;
};

TEST_F(SoakChecker, CatchesPlantedFaults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct TPlantedFault {
    const char* Name;
    int Quad;
    std::function<void(TForm1&)> Fault;
    const char* Says;  // a word of the message
  };
  const TPlantedFault cases[] = {
      {"spark at NaN", 1, [&](TForm1& f) { f.FParticles[0].X = nan; }, "spark 0"},
      {"spark past its life", 1, [](TForm1& f) { f.FParticles[3].Life = 0; }, "spark 3"},
      {"shot at infinity", 1, [&](TForm1& f) { f.FProjs[0].Y = inf; }, "shot 0"},
      {"shot with negative bounces", 2, [](TForm1& f) { f.FProjs[0].Bounces = -1; }, "bounces"},
      {"tank with no hits left", 2, [](TForm1& f) { f.FEnemies[0].HP = 0; }, "enemy 0"},
      {"bug at NaN", 3, [&](TForm1& f) { f.FEnemies[2].VX = nan; }, "enemy 2"},
      {"player at NaN", 3, [&](TForm1& f) { f.FPlayerAngle = nan; }, "player"},
      {"player out of the cone arena", 1, [](TForm1& f) { f.FPlayerY = 700; }, "outside"},
      {"player out of the tower frame", 3, [](TForm1& f) { f.FPlayerX = 100; }, "outside"},
      {"bike off its own cell", 0, [](TForm1& f) { f.FVoltbikes[1].Y += 1; }, "bike 1"},
      {"bike step not spent", 0, [](TForm1& f) { f.FVoltbikes[0].MoveAcc = 1.0; }, "bike 0"},
      {"hole in the grid wall", 0, [](TForm1& f) { f.FVoltbikeGrid[0][5] = 0; }, "grid cell"},
      {"ring radius NaN", 1, [&](TForm1& f) { f.FZelRings[4].Radius = nan; }, "ring 4"},
      {"score falls", 1, [](TForm1& f) { f.FScore -= 50; }, "score fell"},
      {"high score below score", 1, [](TForm1& f) { f.FScore = f.FHighScore + 1; }, "high score"},
      {"no discs in play", 1, [](TForm1& f) { f.FLives = 0; }, "discs"},
      {"negative discs", 1, [](TForm1& f) { f.FLives = -1; }, "discs"},
      {"game over with a disc left", 1,
       [](TForm1& f) {
         // Both fields are set because game over with no discs left is a valid state, as
         // NewGameMustStartFresh shows.
         f.FLives = 1;
         f.FStage = stGameOver;
       },
       "game over"},
      {"level jumps by two", 1, [](TForm1& f) { f.FLevel += 2; }, "level"},
      {"invalid stage", 1, [](TForm1& f) { f.FStage = static_cast<THalvekStage>(8); }, "invalid"},
      {"sector 4 selected", 1, [](TForm1& f) { f.FSelectedQuad = 4; }, "sector"},
      {"pause without end", 1,
       [](TForm1& f) {
         // The pause after a cleared stage has to have time left, so the stage together with a
         // timer of 0 is refused.
         f.FStage = stStageClear;
         f.FStageClearTimer = 0;
       },
       "pause"},
      {"game time runs back", 1, [](TForm1& f) { f.FGameTime = f.FGameTime - 0.01; }, "game time"},
  };
  for (const TPlantedFault& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string why;
    EXPECT_FALSE(Accepts(c.Quad, c.Fault, why));
    // The message has to name the damaged part, so a refusal for some unrelated reason does not
    // pass.
    EXPECT_NE(why.find(c.Says), std::string::npos) << why;
  }
}

TEST_F(SoakChecker, NewGameMustStartFresh) {
  TInvariantChecker checker;
  std::string why;
  ASSERT_TRUE(checker.Check(*form, why)) << why;  // attract
  form->StartNewGame();
  EXPECT_TRUE(checker.Check(*form, why)) << why;

  // The score of a finished game may not carry over into the next.
  TInvariantChecker second;
  // The new checker has the finished game as its first sight, so the next Check judges the step
  // from game over to a new game. The 100 points set after StartNewGame stand for a score carried
  // over.
  form->FStage = stGameOver;
  form->FLives = 0;
  ASSERT_TRUE(second.Check(*form, why)) << why;
  form->StartNewGame();
  form->FScore = 100;
  EXPECT_FALSE(second.Check(*form, why));
  EXPECT_NE(why.find("new game"), std::string::npos) << why;
}

}  // namespace
}  // namespace halvek::tools
