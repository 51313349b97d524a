/*
 * Tests a game object against the rules its state must keep and puts the first broken one into
 * words. The free functions judge a frame from the form alone, while the class methods compare it
 * with values kept from the last frame that passed. Check runs them as a chain: the new-game test
 * may reset the stored score and level, so it comes before the comparisons that use them. Only a
 * frame that passes everything is remembered, so Check has to see the frames of one game in order.
 */
#include "soak_checker.h"

#include <cmath>
#include <cstdio>

#include "lib/session.h"

namespace halvek::tools {

namespace {

bool Finite(double v) {
  return std::isfinite(v);
}

// Both ends count as inside; NaN and the infinities fail whatever the range.
bool Within(double v, double lo, double hi) {
  return std::isfinite(v) && v >= lo && v <= hi;
}

// Every value travels as a double, integers included, so a format may hold only floating-point
// conversions, three at most. Text past 159 characters is cut off.
std::string Fmt(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

bool CheckHubAndStageClear(const TForm1& f, THalvekStage stage, std::string& why) {
  if (f.FSelectedQuad < 0 || f.FSelectedQuad > 3) {
    why = Fmt("selected sector %g", f.FSelectedQuad);
    return false;
  }
  // Written as a negated range test so that a NaN timer fails as well.
  if (stage == stStageClear && !(f.FStageClearTimer > 0 && f.FStageClearTimer <= 1.8)) {
    why = Fmt("stage-clear pause at %g s", f.FStageClearTimer);
    return false;
  }
  if (f.FStageClearText == nullptr) {
    why = "no stage-clear text";
    return false;
  }
  return true;
}

// Shots and enemies left over from an arena stay where they were until the
// next sector is entered, so the pool bounds hold on every stage.

bool CheckShots(const TForm1& f, std::string& why) {
  // The bounds are a 1024 by 768 area with 100 px to spare on every side. Slots that are not
  // active are skipped, whatever they still hold.
  for (int i = 0; i < kProjCount; ++i) {
    const TProj& p = f.FProjs[i];
    if (!p.Active) continue;
    if (!Within(p.X, -100, 1124) || !Within(p.Y, -100, 868) || !Finite(p.VX) || !Finite(p.VY) ||
        !Within(p.Life, -1, 2.2) || p.Bounces < 0) {
      why = "shot " + std::to_string(i) + Fmt(" at (%g, %g), life %g", p.X, p.Y, p.Life) +
            Fmt(", bounces %g", p.Bounces);
      return false;
    }
  }
  return true;
}

// At 280 px/s for 0.85 s a spark covers 238 px, so the 400 px margin leaves 162 px for starting
// points off the field. Unlike a shot, an active spark must have a life above zero.
bool CheckSparks(const TForm1& f, std::string& why) {
  for (int i = 0; i < kParticleCount; ++i) {
    const TParticle& p = f.FParticles[i];
    if (!p.Active) continue;
    // 280 px/s for at most 0.85 s from a point on or near the playfield.
    if (!Within(p.X, -400, 1424) || !Within(p.Y, -400, 1168) || !Finite(p.VX) || !Finite(p.VY) ||
        !(p.Life > 0 && p.Life < 0.85)) {
      why = "spark " + std::to_string(i) + Fmt(" at (%g, %g), life %g", p.X, p.Y, p.Life);
      return false;
    }
  }
  return true;
}

// Hit points are judged only in the tanks arena; on other stages an active enemy may hold any
// value there.
bool CheckEnemies(const TForm1& f, THalvekStage stage, std::string& why) {
  for (int i = 0; i < kEnemyCount; ++i) {
    const TEnemy& e = f.FEnemies[i];
    if (!e.Active) continue;
    if (!Within(e.X, -100, 1124) || !Within(e.Y, -100, 868) || !Finite(e.VX) || !Finite(e.VY) ||
        !Finite(e.Angle) || !Finite(e.FireTimer) || (stage == stTanks && e.HP < 1)) {
      why = "enemy " + std::to_string(i) + Fmt(" at (%g, %g), hp %g", e.X, e.Y, e.HP);
      return false;
    }
  }
  return true;
}

bool CheckPlayer(const TForm1& f, THalvekStage stage, std::string& why) {
  if (!Finite(f.FPlayerX) || !Finite(f.FPlayerY) || !Finite(f.FPlayerAngle) ||
      !Finite(f.FInvulnTimer) || !Finite(f.FFireCooldown)) {
    why = Fmt("player at (%g, %g), angle %g", f.FPlayerX, f.FPlayerY, f.FPlayerAngle);
    return false;
  }
  // Stages without a branch below keep this true, so for them only the finite test above applies.
  // The voltbikes arena is one: its bikes are checked by grid cell in CheckVoltbikes.
  bool inside = true;
  if (stage == stZelCone) {
    inside = Within(f.FPlayerX, 180, 844) && Within(f.FPlayerY, 165, 690);
  } else if (stage == stVyrTower) {
    inside = Within(f.FPlayerX, 130, 894) && Within(f.FPlayerY, 120, 690);
  } else if (stage == stTanks) {
    inside = Within(f.FPlayerX, 0, kPlayfieldWidth) && Within(f.FPlayerY, 0, kPlayfieldHeight);
  }
  if (!inside) {
    why = std::string("player outside the ") + StageName(stage) +
          Fmt(" arena at (%g, %g)", f.FPlayerX, f.FPlayerY);
    return false;
  }
  return true;
}

// The outer cells must hold 9 and the inner ones 0 to 4. A live bike's own cell holds its index
// plus one: bike 2 at (10, 7) needs a 3 there.
bool CheckVoltbikes(const TForm1& f, std::string& why) {
  for (int x = 0; x < kVoltbikeCols; ++x) {
    for (int y = 0; y < kVoltbikeRows; ++y) {
      const std::int32_t v = f.FVoltbikeGrid[x][y];
      const bool border = x == 0 || y == 0 || x == kVoltbikeCols - 1 || y == kVoltbikeRows - 1;
      if (border ? v != 9 : (v < 0 || v > 4)) {
        why = Fmt("grid cell (%g, %g) holds %g", x, y, v);
        return false;
      }
    }
  }
  for (int i = 0; i < 4; ++i) {
    const TVoltbike& b = f.FVoltbikes[i];
    if (!b.Alive) continue;
    const bool onGrid =
        b.X >= 1 && b.X <= kVoltbikeCols - 2 && b.Y >= 1 && b.Y <= kVoltbikeRows - 2;
    // onGrid is tested first, so a bike off the grid is reported before its position is used as an
    // index.
    if (!onGrid || b.Dir < 0 || b.Dir > 3 || !(b.MoveAcc >= 0 && b.MoveAcc < 1) ||
        f.FVoltbikeGrid[b.X][b.Y] != i + 1) {
      why = "bike " + std::to_string(i) + Fmt(" at (%g, %g) heading %g", b.X, b.Y, b.Dir) +
            Fmt(", step %g", b.MoveAcc);
      return false;
    }
  }
  return true;
}

bool CheckZelRings(const TForm1& f, std::string& why) {
  for (int i = 0; i < 5; ++i) {
    const TZelRing& r = f.FZelRings[i];
    if (!Within(r.Radius, 0, 540) || !Finite(r.Angle) || !Finite(r.Spin)) {
      why = "ring " + std::to_string(i) + Fmt(" radius %g, angle %g", r.Radius, r.Angle);
      return false;
    }
  }
  return true;
}

// The grid and the rings are set up when their arena is entered (the grid
// starts all zero), so they are held to the rules only there.
bool CheckArena(const TForm1& f, THalvekStage stage, std::string& why) {
  if (stage == stVoltbikes && !CheckVoltbikes(f, why)) return false;
  if (stage == stZelCone && !CheckZelRings(f, why)) return false;
  return true;
}

}  // namespace

bool TInvariantChecker::CheckStageAndClock(THalvekStage stage, double gameTime,
                                           std::string& why) const {
  if (static_cast<int>(stage) >= kStageCount) {
    why = "stage has the invalid value " + std::to_string(static_cast<int>(stage));
    return false;
  }
  // Equal times pass, since a frame may take no time at all; only a step back fails.
  if (!Finite(gameTime) || (FSeen && gameTime < FLastGameTime)) {
    why = Fmt("game time went from %.9g to %.9g", FLastGameTime, gameTime);
    return false;
  }
  return true;
}

// Runs before CheckScoreDiscsLevel, which would otherwise hold a new game against the old one:
// after a game that ended at 4200, the fresh score of 0 would count as a fall.
bool TInvariantChecker::FollowNewGame(const TForm1& f, THalvekStage stage, std::string& why) {
  const bool fromMenu = FLastStage == stAttract || FLastStage == stGameOver;
  if (!FSeen) {
    // The first look takes the game as it finds it.
    FInGame = stage != stAttract;
    FLastScore = f.FScore;
    FLastLevel = f.FLevel;
  } else if (fromMenu && stage != FLastStage) {
    if (stage != stHub) {
      why = std::string("left ") + StageName(FLastStage) + " for " + StageName(stage);
      return false;
    }
    if (f.FScore != 0 || f.FLives != 3 || f.FLevel != 1) {
      why =
          Fmt("a new game starts with score %g, %g discs, level %g", f.FScore, f.FLives, f.FLevel);
      return false;
    }
    FInGame = true;
    FLastScore = 0;
    FLastLevel = 1;
  }
  return true;
}

bool TInvariantChecker::CheckScoreDiscsLevel(const TForm1& f, THalvekStage stage,
                                             std::string& why) const {
  // Once set, FInGame stays set, so these rules cover the game-over screen too. Only the attract
  // screen before the first game is exempt.
  if (FInGame) {
    if (f.FScore < FLastScore) {
      why = Fmt("score fell from %g to %g within a game", FLastScore, f.FScore);
      return false;
    }
    if (f.FLives < 0) {
      why = Fmt("%g discs", f.FLives);
      return false;
    }
    if (stage == stGameOver && f.FLives != 0) {
      why = Fmt("game over with %g discs left", f.FLives);
      return false;
    }
    if (stage != stGameOver && f.FLives < 1) {
      why = std::string(StageName(stage)) + Fmt(" with %g discs", f.FLives);
      return false;
    }
    // After level 3 the next frame may show 3 or 4; a 2 or a 5 fails.
    if (f.FLevel < 1 || f.FLevel < FLastLevel || f.FLevel > FLastLevel + 1) {
      why = Fmt("level went from %g to %g", FLastLevel, f.FLevel);
      return false;
    }
  }
  // This holds outside a game too. The high score must already cover the score in the very frame
  // that raised it.
  if (f.FHighScore < f.FScore || f.FHighScore < FLastHighScore || f.FHighScore < kHighScoreStart) {
    why = Fmt("high score %g with score %g (was %g)", f.FHighScore, f.FScore, FLastHighScore);
    return false;
  }
  return true;
}

void TInvariantChecker::Remember(const TForm1& f, THalvekStage stage, double gameTime) {
  FSeen = true;
  FLastStage = stage;
  FLastScore = f.FScore;
  FLastHighScore = f.FHighScore;
  FLastLevel = f.FLevel;
  FLastGameTime = gameTime;
}

bool TInvariantChecker::Check(const TForm1& f, std::string& why) {
  const THalvekStage stage = f.FStage.load();
  const double gameTime = f.FGameTime.load();
  // The order sets which reason a frame that breaks several rules reports.
  if (!CheckStageAndClock(stage, gameTime, why) || !FollowNewGame(f, stage, why) ||
      !CheckScoreDiscsLevel(f, stage, why) || !CheckHubAndStageClear(f, stage, why) ||
      !CheckShots(f, why) || !CheckSparks(f, why) || !CheckEnemies(f, stage, why) ||
      !CheckPlayer(f, stage, why) || !CheckArena(f, stage, why)) {
    return false;
  }
  Remember(f, stage, gameTime);
  return true;
}

}  // namespace halvek::tools
