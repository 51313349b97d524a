/*
 * Plays the game on a headless host for hours of game time and stops at the first broken rule.
 * Each pass of Run picks input in Decide, advances the game by one frame, lets the sound catch up
 * and has the checker judge the result. FStage is the driver's own copy of the stage: when the
 * game's differs, OnStageChange draws a plan for the new stage, which the Decide methods then
 * follow. The driver's random choices all come from FRng, so adding or removing one draw changes
 * everything after it for the same seed.
 */
#include "soak_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>

#include "lib/session.h"
#include "lib/soak_checker.h"
#include "platform/headless/headless_host.h"

namespace halvek::tools {

namespace {

bool IsArena(THalvekStage s) {
  return SectorOfStage(s) >= 0;
}

// kFire comes after the directions so that a loop up to it covers them alone; DecideHub relies on
// that.
enum TPad { kLeft, kRight, kUp, kDown, kFire, kPadCount };

constexpr double kLongestRound = 120;

class TSoakDriver {
 public:
  // Setup and report are held by reference and must outlive the driver. The game gets the plain
  // seed; the exclusive-or keeps the driver's generator from starting on the same number.
  TSoakDriver(const TSoakSetup& setup, TSoakReport& report)
      : FSetup(setup), FReport(report), FRng(setup.Seed ^ 0x9E3779B97F4A7C15ull) {}

  bool Run();

 private:
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * std::uniform_real_distribution<double>(0.0, 1.0)(FRng);
  }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  int Pick(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(FRng)); }

  double NextDt();
  void Frame(bool render);
  void Press(TPad pad, bool down);
  void ReleaseAll();
  bool AnyHeld() const;
  void Decide();
  void DecideHub();
  void DecideArena();
  void SteerBike();
  void OnStageChange(THalvekStage from, THalvekStage to, bool forced, bool lostDisc);
  bool Fail(const std::string& why);

  const TSoakSetup& FSetup;
  TSoakReport& FReport;
  std::mt19937_64 FRng;
  THeadlessHost FHost;
  // Declared after FHost, so it is destroyed before the host it was started on.
  std::unique_ptr<TForm1> FForm;
  TInvariantChecker FChecker;

  bool FHeld[kPadCount] = {};
  int FKeyOf[kPadCount] = {};
  THalvekStage FStage = stAttract;
  double FStageEntered = 0;  // game time
  double FNextChange = 0;    // game time of the next random input change
  double FStartAt = 0;       // menus: when to press fire
  double FForceAt = 0;       // arenas: when the soak clears the sector
  double FUnfocusUntil = -1;
  int FTarget = 0;
  // How DecideArena behaves: 0 presses keys at random, 1 plays, 2 keeps its hands off.
  int FMode = 0;
  int FMash = 0;
  bool FCampaign = false;
  int FTargetLevel = 1;
  int FLastLevel = 0;
  std::size_t FPlayedSamples = 0;
  double FNextProgress = 600;
};

// One draw picks the kind of frame: 60% last 0.05 s, 20% 1/60 s, 10% 1/144 s, 5% anything up to
// 0.05 s, 4.5% are stalls and 0.5% take no time.
double TSoakDriver::NextDt() {
  const double r = Uniform(0, 1);
  if (r < 0.6) return 0.05;
  if (r < 0.8) return 1.0 / 60;
  if (r < 0.9) return 1.0 / 144;
  if (r < 0.95) return Uniform(0.0001, 0.05);
  if (r < 0.995) return Uniform(0.05, 0.5);  // a stall: the game keeps to 0.05
  return 0.0;
}

// The key chosen when a control goes down is kept in FKeyOf, so that the release lets go of the
// same key.
void TSoakDriver::Press(TPad pad, bool down) {
  if (down && !FHeld[pad]) {
    // Each press may use any of the keys for that control.
    static constexpr int kKeys[kPadCount][3] = {{vk::Left, vk::A, vk::Left},
                                                {vk::Right, vk::D, vk::Right},
                                                {vk::Up, vk::W, vk::Up},
                                                {vk::Down, vk::S, vk::Down},
                                                {vk::Space, vk::Return, vk::Control}};
    FKeyOf[pad] = kKeys[pad][Pick(3)];
  }
  if (FHeld[pad] != down || down) FHost.SetKey(FKeyOf[pad], down);
  FHeld[pad] = down;
}

void TSoakDriver::ReleaseAll() {
  for (int p = 0; p < kPadCount; ++p) Press(static_cast<TPad>(p), false);
}

bool TSoakDriver::AnyHeld() const {
  return std::any_of(std::begin(FHeld), std::end(FHeld), [](bool b) { return b; });
}

void TSoakDriver::OnStageChange(THalvekStage from, THalvekStage to, bool forced, bool lostDisc) {
  TForm1& f = *FForm;
  const double now = f.FGameTime;
  FStageEntered = now;
  FNextChange = now;
  if (IsArena(from) && !forced) {
    // A lost disc ends the round in a pause or in game over; any other
    // pause is a win.
    if (lostDisc) {
      ++FReport.LivesLost;
    } else if (to == stStageClear) {
      ++FReport.SectorsWon;
    }
  }
  if (to == stGameOver) ++FReport.GameOvers;
  if ((from == stAttract || from == stGameOver) && to == stHub) {
    ++FReport.Games;
    // Each game climbs, with wins forced now and then (some in a rush), to
    // a level of its own and is then played out to its end.
    FTargetLevel = Chance(0.1) ? 20 + Pick(21) : 1 + Pick(16);
    FCampaign = Chance(0.5);
  }
  if (to == stAttract || to == stGameOver) FStartAt = now + Uniform(0.05, 2.5);
  if (to == stHub) {
    // The arena played least so far, among those still to clear while the
    // game climbs.
    const bool climbing = f.FLevel < FTargetLevel;
    FTarget = -1;
    for (int q = 0; q < kSectorCount; ++q) {
      if (climbing && f.FQuadCleared[q]) continue;
      if (FTarget < 0 ||
          FReport.StageSeconds[kSectors[q].Stage] < FReport.StageSeconds[kSectors[FTarget].Stage]) {
        FTarget = q;
      }
    }
    // FTarget is still -1 when every sector is cleared, and a random one is taken instead. One
    // time in five the random pick replaces the least-played arena as well.
    if (FTarget < 0 || Chance(0.2)) FTarget = Pick(kSectorCount);
    FMash = Chance(0.15) ? 2 + Pick(20) : 0;
  }
  if (IsArena(to)) {
    // Infinity means no forced win at a set time; such a round ends by play or by the
    // kLongestRound limit in Run.
    FForceAt = std::numeric_limits<double>::infinity();
    if (f.FLevel < FTargetLevel) {
      const double r = Uniform(0, 1);
      // A draw of 0.3 gives random keys, 0.6 gives play and 0.95 hands off. Once the target level
      // is reached, the playing mode is no longer chosen.
      FMode = r < 0.45 ? 0 : r < 0.9 ? 1 : 2;
      if (Chance(0.85)) FForceAt = now + (FCampaign ? Uniform(0.3, 3) : Uniform(5, 60));
    } else {
      FMode = Chance(0.5) ? 0 : 2;
    }
  }
}

void TSoakDriver::SteerBike() {
  // Head for the longest free run as the rivals do, but looking further
  // ahead and without their coin toss on ties, as a careful player would.
  static constexpr TPad kPadFor[4] = {kUp, kRight, kDown, kLeft};
  const TForm1::TVoltbikeTurn turn = FForm->LongestRunTurn(FForm->FVoltbikes[0], 40, 0.0);
  for (int d = 0; d < 4; ++d) Press(kPadFor[d], d == turn.Dir);
  Press(kFire, turn.Run > 25 && Chance(0.05));
}

void TSoakDriver::DecideHub() {
  const TForm1& f = *FForm;
  if (FMash > 0) {
    --FMash;
    for (int p = 0; p < kFire; ++p) Press(static_cast<TPad>(p), Chance(0.4));
    Press(kFire, false);
    return;
  }
  if (AnyHeld()) {
    // Every press needs the keys up in between.
    ReleaseAll();
    return;
  }
  // The driver takes left or right to flip bit 0 of the sector number and up or down to flip bit
  // 1. From sector 1 to target 2 the difference is 3: a sideways press leads to 0, a vertical one
  // to 2, and then fire enters, with a frame of released keys between presses.
  const int differ = f.FSelectedQuad ^ FTarget;
  if (differ & 1)
    Press(Chance(0.5) ? kLeft : kRight, true);
  else if (differ & 2)
    Press(Chance(0.5) ? kUp : kDown, true);
  else
    Press(kFire, true);
}

void TSoakDriver::DecideArena() {
  const TForm1& f = *FForm;
  const double now = f.FGameTime;
  if (FMode == 2) {
    ReleaseAll();
    return;
  }
  if (FMode == 1 && FStage == stVoltbikes) {
    SteerBike();
    return;
  }
  if (now < FNextChange) return;
  if (FMode == 0) {
    FNextChange = now + Uniform(0.05, 0.6);
    for (int p = 0; p < kPadCount; ++p) Press(static_cast<TPad>(p), Chance(0.3));
    return;
  }
  // Played: fire held, moving about in runs.
  FNextChange = now + Uniform(0.2, 1.5);
  Press(kFire, Chance(0.9));
  const int across = Pick(3), upDown = Pick(3);
  Press(kLeft, across == 1);
  Press(kRight, across == 2);
  // In the tanks arena a draw of 0 also means up, so up is held after two draws in three.
  Press(kUp, upDown == 1 || (FStage == stTanks && upDown == 0));
  Press(kDown, upDown == 2);
}

void TSoakDriver::Decide() {
  TForm1& f = *FForm;
  const double now = f.FGameTime;
  // Now and then the window loses the focus for a moment.
  if (FUnfocusUntil >= 0 && now >= FUnfocusUntil) {
    FHost.SetFocused(true);
    FUnfocusUntil = -1;
  } else if (FUnfocusUntil < 0 && Chance(0.002)) {
    FHost.SetFocused(false);
    FUnfocusUntil = now + Uniform(0.05, 1.5);
  }
  // And now and then it is resized, presenting at odd sizes.
  if (FSetup.ClientWidth <= 0 && Chance(0.0005)) {
    // Width and height are drawn separately, so a window 30 wide and 1200 high can come up.
    const int w = Chance(0.2) ? 1 + Pick(64) : 200 + Pick(2400);
    const int h = Chance(0.2) ? 1 + Pick(64) : 150 + Pick(1400);
    FHost.ResizeClient(w, h);
  }

  switch (FStage) {
    case stAttract:
    case stGameOver:
      // Fire goes down for one frame and comes up in the next, over and over until the stage
      // changes, so one press without effect does not strand the run.
      if (AnyHeld() || now < FStartAt) {
        ReleaseAll();
      } else {
        Press(kFire, true);
      }
      break;
    case stHub:
      DecideHub();
      break;
    case stStageClear:
      if (now >= FNextChange) {
        FNextChange = now + Uniform(0.1, 0.8);
        for (int p = 0; p < kPadCount; ++p) Press(static_cast<TPad>(p), Chance(0.15));
      }
      break;
    default:
      DecideArena();
      break;
  }
}

void TSoakDriver::Frame(bool render) {
  TForm1& f = *FForm;
  FHost.AdvanceClock(NextDt());
  if (render) {
    bool done = false;
    f.AppIdle(done);
  } else {
    f.StepGame();
  }
}

// Frames has already been counted up when a check after Frame fails, so trouble in the first frame
// is reported as frame 1.
bool TSoakDriver::Fail(const std::string& why) {
  const TForm1& f = *FForm;
  char time[64];
  std::snprintf(time, sizeof time, ", game time %.3f s, ", f.FGameTime.load());
  FReport.Failure = "frame " + std::to_string(FReport.Frames) + time + StageName(f.FStage.load()) +
                    ", seed " + std::to_string(FSetup.Seed) + ": " + why;
  return false;
}

bool TSoakDriver::Run() {
  FForm = StartHeadlessGame(FHost, FSetup.Seed, false);
  TForm1& f = *FForm;
  f.FPresentCheck = f.FPresentCheck || FSetup.CheckPresent;
  if (FSetup.ClientWidth > 0) FHost.ResizeClient(FSetup.ClientWidth, FSetup.ClientHeight);
  THeadlessWaveOut* audio = FHost.Audio();
  FStartAt = Uniform(0.5, 3);

  const double goal = FSetup.HoursPerArena * 3600.0;
  // Far more than the arenas need, unless one of them can no longer be
  // reached.
  const double giveUp = 50 * kSectorCount * goal + 600;
  const int renderEvery = std::max(FSetup.RenderEvery, 1);
  while (true) {
    bool met = true;
    for (const TSector& s : kSectors) met = met && FReport.StageSeconds[s.Stage] >= goal;
    if (met) break;
    // With one hour for each of four arenas the limit is 50 * 4 * 3600 + 600 = 720600 s of game
    // time.
    if (f.FGameTime > giveUp) return Fail("an arena is no longer being reached");

    Decide();
    const double before = f.FGameTime;
    const THalvekStage stageBefore = f.FStage;
    // The stage becomes an index into StageSeconds below, before the checker gets to look at it.
    if (stageBefore >= kStageCount) return Fail("invalid stage");
    FLastLevel = f.FLevel;
    const std::int32_t livesBefore = f.FLives;
    const std::int32_t nextExtraBefore = f.FNextExtraLife;
    const bool render = FReport.Frames % renderEvery == 0;
    Frame(render);
    ++FReport.Frames;
    if (render) ++FReport.RenderedFrames;
    // The time goes to the stage the frame began in, even if it ended in another. It is the game's
    // own time that counts, not the step given to the clock.
    FReport.StageSeconds[stageBefore] += f.FGameTime - before;

    // The sound card keeps pace with game time.
    if (audio != nullptr) {
      FReport.AudioBuffers += PlayAudioToGameTime(*audio, f.FGameTime, FPlayedSamples);
      if (f.FWaveOut.load() == nullptr) return Fail("the sound stream stopped");
      // Buffers just played must already be queued again, so a refill that falls behind fails
      // here.
      if (audio->QueuedCount() != kWaveBufferCount) {
        return Fail(std::to_string(audio->QueuedCount()) + " sound buffers queued, not 4");
      }
    }

    std::string why;
    if (!FChecker.Check(f, why)) return Fail(why);
    if (FSetup.CheckPresent && render) {
      if (f.FPresentMismatches != 0) return Fail("the surface differs from a whole frame");
      if (FHost.Presented() != FHost.Surface()) return Fail("the window differs from the surface");
    }
    // The fall back to level 1 in a new game is not counted, nor is a rise from level 0.
    if (f.FLevel > FLastLevel && FLastLevel > 0 && f.FStage == stHub) ++FReport.LevelUps;
    FReport.MaxLevel = std::max(FReport.MaxLevel, static_cast<int>(f.FLevel));
    FReport.MaxScore = std::max(FReport.MaxScore, f.FScore);

    if (f.FStage != FStage) {
      const THalvekStage from = FStage;
      FStage = f.FStage;
      // An extra disc earned in the same frame must not hide a lost one.
      const int earned = (f.FNextExtraLife - nextExtraBefore) / kExtraLifeStep;
      // With 3 discs, one lost and one earned in the same frame still leave 3, which is below 3 +
      // 1 and so counts as a loss.
      OnStageChange(from, FStage, false, f.FLives < livesBefore + earned);
    }
    const double inStage = f.FGameTime - FStageEntered;
    if (FStage == stHub && inStage > 30) return Fail("30 s in the hub without entering a sector");
    if ((FStage == stAttract || FStage == stGameOver) && inStage > 30) {
      return Fail("30 s on the " + std::string(StageName(FStage)) + " screen without a new game");
    }
    if (FStage == stStageClear && inStage > 2) return Fail("the pause does not end");
    // Wins forced now and then let the levels rise. A round nobody ends
    // (the tanks never find a player who keeps away) is ended too.
    const bool stalled = IsArena(FStage) && inStage > kLongestRound;
    if (stalled) ++FReport.StalledRounds;
    if (IsArena(FStage) && (f.FGameTime >= FForceAt || stalled)) {
      // This relies on the arena stages following stVoltbikes in sector order: stVoltbikes itself
      // gives sector 0.
      const int quad = FStage - stVoltbikes;
      f.SectorCleared(quad);
      ++FReport.SectorsForced;
      if (!FChecker.Check(f, why)) return Fail(why);
      FStage = f.FStage;
      // FStage already holds the new stage, so the arena just left is rebuilt from quad. The
      // forced flag keeps it out of the sectors won in play.
      OnStageChange(static_cast<THalvekStage>(stVoltbikes + quad), FStage, true, false);
    }

    if (FSetup.Progress && f.FGameTime >= FNextProgress) {
      FNextProgress += 600;
      FSetup.Progress(FReport.Summary());
    }
  }
  f.FormDestroy();
  return true;
}

}  // namespace

std::string TSoakReport::Summary() const {
  char text[640];
  std::snprintf(
      text, sizeof text,
      "%lld frames (%lld drawn); game time: voltbikes %.0f s, zel cone %.0f s, tanks %.0f s, "
      "vyr tower %.0f s, attract/hub/game over %.0f s, pauses %.0f s; %d games, %d game overs, "
      "%d discs lost, %d sectors won in play, %d forced (%d of them rounds nobody ended in "
      "%.0f s), %d level-ups, levels up to %d, scores up to %d; %lld sound buffers",
      static_cast<long long>(Frames), static_cast<long long>(RenderedFrames),
      StageSeconds[stVoltbikes], StageSeconds[stZelCone], StageSeconds[stTanks],
      StageSeconds[stVyrTower],
      StageSeconds[stAttract] + StageSeconds[stHub] + StageSeconds[stGameOver],
      StageSeconds[stStageClear], Games, GameOvers, LivesLost, SectorsWon, SectorsForced,
      StalledRounds, kLongestRound, LevelUps, MaxLevel, static_cast<int>(MaxScore),
      static_cast<long long>(AudioBuffers));
  return text;
}

// The report is cleared first so that counts of an earlier run do not carry over. After a false
// return it holds the counts up to the failure and the reason in Failure.
bool RunSoak(const TSoakSetup& setup, TSoakReport& report) {
  report = TSoakReport{};
  TSoakDriver driver(setup, report);
  return driver.Run();
}

}  // namespace halvek::tools
