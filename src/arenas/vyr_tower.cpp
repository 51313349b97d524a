#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/form.h"
#include "arenas/arena_common.h"
#include "render/palette.h"

namespace halvek {

namespace {

// The frame the arena is played in; shots die as soon as they are outside it.
constexpr double kFrameLeft = 120, kFrameTop = 110, kFrameRight = 904, kFrameBottom = 700;
// The player's centre stays a little inside the frame.
constexpr double kPlayerMinX = 130, kPlayerMaxX = 894, kPlayerMinY = 120, kPlayerMaxY = 690;
// Bugs turn back once they are outside this band.
constexpr double kBugMinX = 135, kBugMaxX = 889, kBugMinY = 125, kBugMaxY = 685;

constexpr double kTowerX = 512, kTowerY = 175;
constexpr double kTowerEntryRadius = 34;
// The tower as drawn, round its centre; its label sits just above the centre.
constexpr double kTowerHalfW = 42, kTowerHalfH = 40;
constexpr double kTowerLabelY = kTowerY - 12;

constexpr double kPlayerSpeed = 240;
constexpr double kShotSpeed = 580;
constexpr double kShotLead = 14;
constexpr double kFireCooldown = 0.14;

constexpr double kTowerFirstOpen = 3.5;
constexpr double kTowerOpen = 3.2;
constexpr double kTowerClosed = 1.8;
constexpr double kFirstBugDelay = 1.5;

constexpr double kContactRadius = 18;
constexpr double kShotHitRadius = 16;
constexpr int kBugScore = 100;

double BugSpawnInterval(int level) {
  return std::max(2.2 - 0.15 * level, 0.9);
}

}  // namespace

void TForm1::InitVyrTower() {
  FStage = stVyrTower;
  FPlayerX = 512;
  FPlayerY = 650;
  FPlayerAngle = -std::numbers::pi / 2;
  FInvulnTimer = 1.2;
  // FFireCooldown is left alone: a cooldown from the last arena carries over.
  FVyrTowerOpen = true;
  FVyrTowerOpenTimer = kTowerFirstOpen;
  FBugSpawnTimer = kFirstBugDelay;

  const int bugs = std::min(3 * FLevel + 11, kEnemyCount);
  for (int i = 0; i < bugs; ++i) {
    TEnemy& bug = FEnemies[i];
    bug.Active = true;
    // Four draws in this order, so a seeded game always lays out the same swarm.
    bug.X = 160 + 704 * RandomReal();
    bug.Y = 140 + 340 * RandomReal();
    bug.VX = (RandomReal() - 0.5) * 190;
    bug.VY = (RandomReal() - 0.5) * 190;
  }
}

void TForm1::UpdateVyrTower(double dt) {
  if (FInvulnTimer > 0) FInvulnTimer -= dt;

  FVyrTowerOpenTimer -= dt;
  if (FVyrTowerOpenTimer <= 0) {
    FVyrTowerOpen = !FVyrTowerOpen;
    FVyrTowerOpenTimer = FVyrTowerOpen ? kTowerOpen : kTowerClosed;
  }

  double dx = 0, dy = 0;
  if (FKeyLeft) dx -= 1;
  if (FKeyRight) dx += 1;
  if (FKeyUp) dy -= 1;
  if (FKeyDown) dy += 1;
  if (dx != 0 || dy != 0) {
    // Moving along the angle keeps diagonals at full speed, not sqrt(2) times it.
    FPlayerAngle = std::atan2(dy, dx);
    double x = FPlayerX + std::cos(FPlayerAngle) * kPlayerSpeed * dt;
    x = std::min(x, kPlayerMaxX);
    x = std::max(x, kPlayerMinX);
    FPlayerX = x;
    double y = FPlayerY + std::sin(FPlayerAngle) * kPlayerSpeed * dt;
    y = std::min(y, kPlayerMaxY);
    y = std::max(y, kPlayerMinY);
    FPlayerY = y;
  }

  if (FireReady(FFireCooldown, FKeyFire, dt, kFireCooldown)) {
    const double a = FPlayerAngle;
    SpawnProj(true, 0, FPlayerX + kShotLead * std::cos(a), FPlayerY + kShotLead * std::sin(a), a,
              kShotSpeed);
  }

  FBugSpawnTimer -= dt;
  if (FBugSpawnTimer <= 0) {
    FBugSpawnTimer = BugSpawnInterval(FLevel);
    // A full pool spawns nothing; the timer has been rearmed all the same.
    for (TEnemy& bug : FEnemies) {
      if (bug.Active) continue;
      const double speed = 15.0 * FLevel + 170;
      bug.Active = true;
      bug.X = 512 + 260 * (RandomReal() - 0.5);
      bug.Y = 215 + 120 * RandomReal();
      bug.VX = (RandomReal() - 0.5) * speed;
      bug.VY = (RandomReal() - 0.5) * speed;
      break;
    }
  }

  for (TEnemy& bug : FEnemies) {
    if (!bug.Active) continue;
    bug.X += bug.VX * dt;
    bug.Y += bug.VY * dt;
    // No pull-back, and a flip only while heading out: a bug that a long frame
    // carried deeper than the next step keeps heading in instead of shaking there.
    if ((bug.X < kBugMinX && bug.VX < 0) || (bug.X > kBugMaxX && bug.VX > 0)) bug.VX = -bug.VX;
    if ((bug.Y < kBugMinY && bug.VY < 0) || (bug.Y > kBugMaxY && bug.VY > 0)) bug.VY = -bug.VY;
    if (FInvulnTimer <= 0 && Distance(bug.X, bug.Y, FPlayerX, FPlayerY) < kContactRadius) {
      SpawnExplosion(FPlayerX, FPlayerY, 35, kPlayerSparks);
      LoseLife();
      return;
    }
  }

  for (TProj& shot : FProjs) {
    if (!shot.Active) continue;
    shot.X += shot.VX * dt;
    shot.Y += shot.VY * dt;
    if (shot.X < kFrameLeft || shot.X > kFrameRight || shot.Y < kFrameTop ||
        shot.Y > kFrameBottom) {
      shot.Active = false;
      continue;
    }
    for (TEnemy& bug : FEnemies) {
      if (!bug.Active) continue;
      if (Distance(bug.X, bug.Y, shot.X, shot.Y) < kShotHitRadius) {
        shot.Active = false;
        bug.Active = false;
        SpawnExplosion(bug.X, bug.Y, 10, kBugSparks);
        AddScore(kBugScore);
        break;
      }
    }
  }

  if (FVyrTowerOpen && Distance(FPlayerX, FPlayerY, kTowerX, kTowerY) < kTowerEntryRadius) {
    SectorCleared(3);
  }
}

void TForm1::DrawVyrTowerScene(TCanvas& c) const {
  GlowRect(c, kFrameLeft, kFrameTop, kFrameRight, kFrameBottom, kArenaFrameGlow, kArenaFrameCore,
           2);
  const double left = kTowerX - kTowerHalfW, right = kTowerX + kTowerHalfW;
  const double top = kTowerY - kTowerHalfH, bottom = kTowerY + kTowerHalfH;
  // Thicker while it can be entered, thin while it refuses.
  if (FVyrTowerOpen) {
    GlowRect(c, left, top, right, bottom, kTowerOpenGlow, kTowerOpenCore, 3);
  } else {
    GlowRect(c, left, top, right, bottom, kTowerClosedGlow, kTowerClosedCore, 2);
  }
  DrawVecTextCenteredAt(c, u"VYR", kTowerX, kTowerLabelY, 11, kTowerLabel);

  for (const TEnemy& bug : FEnemies) {
    if (!bug.Active) continue;
    GlowLine(c, bug.X - 10, bug.Y - 6, bug.X + 10, bug.Y + 6, kBugGlow, kBugCore, 2);
    GlowLine(c, bug.X - 10, bug.Y + 6, bug.X + 10, bug.Y - 6, kBugGlow, kBugCore, 2);
  }

  GlowRect(c, FPlayerX - 9, FPlayerY - 12, FPlayerX + 9, FPlayerY + 12, kPlayerGlow, kPlayerCore,
           2);
  DrawArenaHint(c, u"ENTER THE VYR TOWER WHEN PULSING BLUE");
}

}  // namespace halvek
