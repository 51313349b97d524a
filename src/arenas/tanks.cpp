#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/form.h"
#include "arenas/arena_common.h"
#include "render/palette.h"

namespace halvek {

namespace {

// One string per row from the top; '1' is a wall cell.
constexpr const char* kMazeLayout[kMazeRows] = {
    "111111111111111", "100000101000001", "101110000011101", "101000101000101",
    "100010000010001", "101000000000101", "100010000010001", "101000101000101",
    "101110000011101", "100000101000001", "111111111111111",
};

constexpr double kGridLeft = 92;
constexpr double kGridTop = 115;
constexpr double kCellW = 56;
constexpr double kCellH = 52;
// Walls are drawn inset so neighbouring wall cells read as separate blocks.
constexpr double kWallInset = 2;

constexpr double kTankHalf = 14;
constexpr double kShellHalf = 3;

constexpr double kPlayerTurnRate = 3.4;
constexpr double kPlayerForward = 155;
constexpr double kPlayerReverse = 110;
constexpr double kPlayerShellSpeed = 420;
constexpr int kPlayerShellBounces = 2;
constexpr double kPlayerFireCooldown = 0.32;
constexpr double kMuzzle = 18;

constexpr double kPadX = 512;
constexpr double kPadY = 401;
constexpr double kPadRadius = 20;
constexpr double kPadHalf = 14;  // as drawn; it catches the player from a little outside
constexpr double kTeleportX[4] = {176, 848, 176, 848};
constexpr double kTeleportY[4] = {193, 193, 609, 609};

constexpr double kTankShellSpeed = 340;
constexpr int kTankShellBounces = 1;

constexpr double kShellHitsTank = 18;
constexpr double kTankTouchesPlayer = 24;
constexpr double kShellHitsPlayer = 15;

// As drawn; against the walls every tank counts as kTankHalf.
constexpr double kDrawnTankHalf = 12;
constexpr double kDrawnHeavyHalf = 15;
constexpr double kBarrelLength = 20;

// A blocked axis costs a bounce and turns the shell back along it, leaving it
// where it was on that axis; with no bounce left the shell is gone (false).
bool BounceOff(TProj& p, double& velocity, double& next, double now) {
  if (p.Bounces <= 0) {
    p.Active = false;
    return false;
  }
  p.Bounces -= 1;
  velocity = -velocity;
  next = now;
  return true;
}

}  // namespace

bool TForm1::MazeBlocked(double X, double Y, double HalfSize) const {
  const int c0 = static_cast<int>(std::floor((X - HalfSize - kGridLeft) / kCellW));
  const int c1 = static_cast<int>(std::floor((X + HalfSize - kGridLeft) / kCellW));
  const int r0 = static_cast<int>(std::floor((Y - HalfSize - kGridTop) / kCellH));
  const int r1 = static_cast<int>(std::floor((Y + HalfSize - kGridTop) / kCellH));
  for (int c = c0; c <= c1; ++c) {
    for (int r = r0; r <= r1; ++r) {
      // Outside the grid counts as wall, so nothing ever leaves the maze.
      if (c < 0 || c >= kMazeCols || r < 0 || r >= kMazeRows || FMaze[c][r] == 1) return true;
    }
  }
  return false;
}

void TForm1::InitTanks() {
  FStage = stTanks;
  for (int r = 0; r < kMazeRows; ++r) {
    for (int c = 0; c < kMazeCols; ++c) FMaze[c][r] = kMazeLayout[r][c] - '0';
  }

  FPlayerX = 176;
  FPlayerY = 401;
  FPlayerAngle = 0;
  FInvulnTimer = 1.5;
  // The fire cooldown deliberately carries over from the previous arena.

  const int n = std::min(FLevel + 2, 6);
  for (int i = 0; i < n; ++i) {
    TEnemy& e = FEnemies[i];
    e.Active = true;
    e.Heavy = (i == n - 1 && FLevel >= 2);
    e.X = 848;
    e.Y = 245 + 156 * (i % 3);
    e.Angle = std::numbers::pi;
    e.FireTimer = 1 + 1.5 * RandomReal();
    e.HP = e.Heavy ? 2 : 1;
  }
}

void TForm1::UpdateTanks(double dt) {
  if (FInvulnTimer > 0) FInvulnTimer -= dt;

  if (FKeyLeft) FPlayerAngle -= kPlayerTurnRate * dt;
  if (FKeyRight) FPlayerAngle += kPlayerTurnRate * dt;

  double speed = 0;
  if (FKeyUp) speed = kPlayerForward;
  if (FKeyDown) speed = -kPlayerReverse;
  if (speed != 0) {
    const double nx = FPlayerX + std::cos(FPlayerAngle) * speed * dt;
    const double ny = FPlayerY + std::sin(FPlayerAngle) * speed * dt;
    // Each axis on its own, so the tank slides along a wall it meets at an angle.
    if (!MazeBlocked(nx, FPlayerY, kTankHalf)) FPlayerX = nx;
    if (!MazeBlocked(FPlayerX, ny, kTankHalf)) FPlayerY = ny;
  }

  if (Distance(FPlayerX, FPlayerY, kPadX, kPadY) < kPadRadius) {
    const int k = RandomInt(4);
    FPlayerX = kTeleportX[k];
    FPlayerY = kTeleportY[k];
    SpawnExplosion(FPlayerX, FPlayerY, 15, kPlayerSparks);
  }

  if (FireReady(FFireCooldown, FKeyFire, dt, kPlayerFireCooldown)) {
    const double a = FPlayerAngle;
    SpawnProj(true, kPlayerShellBounces, FPlayerX + kMuzzle * std::cos(a),
              FPlayerY + kMuzzle * std::sin(a), a, kPlayerShellSpeed);
  }

  const double fireInterval = std::max(2.2 - 0.15 * FLevel, 0.9);
  for (TEnemy& e : FEnemies) {
    if (!e.Active) continue;
    const double tankSpeed = (e.Heavy ? 155 : 105) + 8 * FLevel;
    const double nx = e.X + std::cos(e.Angle) * tankSpeed * dt;
    const double ny = e.Y + std::sin(e.Angle) * tankSpeed * dt;
    if (MazeBlocked(nx, ny, kTankHalf)) {
      e.Angle = RandomInt(4) * (std::numbers::pi / 2);
    } else {
      e.X = nx;
      e.Y = ny;
    }

    e.FireTimer -= dt;
    if (e.FireTimer <= 0) {
      e.FireTimer = fireInterval;
      // Tanks aim at the player whether or not a wall is in the way.
      const double aim = std::atan2(FPlayerY - e.Y, FPlayerX - e.X);
      SpawnProj(false, kTankShellBounces, e.X + kMuzzle * std::cos(aim),
                e.Y + kMuzzle * std::sin(aim), aim, kTankShellSpeed);
    }

    if (FInvulnTimer <= 0 && Distance(e.X, e.Y, FPlayerX, FPlayerY) < kTankTouchesPlayer) {
      SpawnExplosion(FPlayerX, FPlayerY, 35, kPlayerSparks);
      LoseLife();
      return;
    }
  }

  for (TProj& p : FProjs) {
    if (!p.Active) continue;
    p.Life -= dt;
    if (p.Life <= 0) {
      p.Active = false;
      continue;
    }

    double nx = p.X + p.VX * dt;
    double ny = p.Y + p.VY * dt;
    // Both axes are tested from the old position; a corner costs two bounces.
    if (MazeBlocked(nx, p.Y, kShellHalf) && !BounceOff(p, p.VX, nx, p.X)) continue;
    if (MazeBlocked(p.X, ny, kShellHalf) && !BounceOff(p, p.VY, ny, p.Y)) continue;
    p.X = nx;
    p.Y = ny;

    if (p.Friendly) {
      for (TEnemy& e : FEnemies) {
        if (!e.Active || Distance(p.X, p.Y, e.X, e.Y) >= kShellHitsTank) continue;
        p.Active = false;
        e.HP -= 1;
        SpawnExplosion(e.X, e.Y, 18, kTankSparks);
        if (e.HP <= 0) {
          e.Active = false;
          AddScore(e.Heavy ? 800 : 400);
        }
        break;
      }
    } else if (FInvulnTimer <= 0 && Distance(p.X, p.Y, FPlayerX, FPlayerY) < kShellHitsPlayer) {
      p.Active = false;
      SpawnExplosion(FPlayerX, FPlayerY, 35, kPlayerSparks);
      LoseLife();
      return;
    }
  }

  for (const TEnemy& e : FEnemies) {
    if (e.Active) return;
  }
  SectorCleared(2);
}

void TForm1::DrawTanksScene(TCanvas& c) const {
  for (int r = 0; r < kMazeRows; ++r) {
    for (int col = 0; col < kMazeCols; ++col) {
      if (FMaze[col][r] != 1) continue;
      const double left = kGridLeft + kCellW * col, top = kGridTop + kCellH * r;
      GlowRect(c, left + kWallInset, top + kWallInset, left + kCellW - kWallInset,
               top + kCellH - kWallInset, kMazeWallGlow, kMazeWallCore, 1);
    }
  }

  GlowRect(c, kPadX - kPadHalf, kPadY - kPadHalf, kPadX + kPadHalf, kPadY + kPadHalf, kPadGlow,
           kPadCore, 2);

  const double h = kDrawnTankHalf;
  GlowRect(c, FPlayerX - h, FPlayerY - h, FPlayerX + h, FPlayerY + h, kPlayerGlow, kPlayerCore, 2);
  GlowLine(c, FPlayerX, FPlayerY, FPlayerX + kBarrelLength * std::cos(FPlayerAngle),
           FPlayerY + kBarrelLength * std::sin(FPlayerAngle), kPlayerGlow, kBarrelCore, 2);

  for (const TEnemy& e : FEnemies) {
    if (!e.Active) continue;
    if (e.Heavy) {
      const double hh = kDrawnHeavyHalf;
      GlowRect(c, e.X - hh, e.Y - hh, e.X + hh, e.Y + hh, kHeavyTankGlow, kHeavyTankCore, 2);
    } else {
      GlowRect(c, e.X - h, e.Y - h, e.X + h, e.Y + h, kLightTankGlow, kLightTankCore, 2);
    }
  }
}

}  // namespace halvek
