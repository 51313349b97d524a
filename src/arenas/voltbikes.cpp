/*
 * Runs a grid arena where bikes fill each cell they enter and crash on one that is not free.
 * InitVoltbikes must come first: it lays the border and marks the start cells. UpdateVoltbikes
 * then moves the bikes in whole cells, letting SteerRival pick a heading before each rival step.
 * FVoltbikeGrid is the shared state behind collisions, look-ahead and the drawn trails.
 */
#include <cmath>

#include "app/form.h"
#include "arenas/arena_common.h"
#include "game/rounding.h"
#include "render/palette.h"

namespace halvek {

namespace {

constexpr std::int32_t kFree = 0;
// Trails are stored as bike index plus one, 1 to 4, so a wall never reads as a trail.
constexpr std::int32_t kWall = 9;

constexpr int kLookAhead = 28;
constexpr double kTieSwitchChance = 0.25;
constexpr int kRivalPoints = 350;

double CellX(int x) {
  return 100 + 9.3 * x;
}
double CellY(int y) {
  return 105 + 9.8 * y;
}

// Leaves out the outer ring, so x runs from 1 to 86 and y from 1 to 60. Callers test it before
// indexing the grid with a stepped position.
bool Inside(int x, int y) {
  return x > 0 && x < kVoltbikeCols - 1 && y > 0 && y < kVoltbikeRows - 1;
}

void ResetBike(TVoltbike& b, bool alive, bool player, int x, int y, int dir) {
  b.Alive = alive;
  b.IsPlayer = player;
  b.X = x;
  b.Y = y;
  b.Dir = dir;
  b.MoveAcc = 0;
  b.HeadColor = player ? kPlayerGlow : kRivalGlow;
  b.BurstColor = player ? kPlayerSparks : kRivalSparks;
}

}  // namespace

void TForm1::InitVoltbikes() {
  FStage = stVoltbikes;
  for (int x = 0; x < kVoltbikeCols; ++x)
    for (int y = 0; y < kVoltbikeRows; ++y) FVoltbikeGrid[x][y] = Inside(x, y) ? kFree : kWall;

  ResetBike(FVoltbikes[0], true, true, 16, 31, 1);
  FVoltbikeGrid[16][31] = 1;

  const int rivals = FLevel < 3 ? FLevel : 3;
  // Three rivals give 62 / 4 = 15 and start in rows 15, 30 and 45; a single one starts in row 31,
  // level with the player.
  const int spacing = 62 / (rivals + 1);
  for (int i = 1; i <= 3; ++i) {
    // Unused rivals are reset as dead, so the win test counts them as already beaten.
    const bool alive = i <= rivals;
    ResetBike(FVoltbikes[i], alive, false, 72, spacing * i, 3);
    if (alive) FVoltbikeGrid[72][spacing * i] = i + 1;
  }
}

TForm1::TVoltbikeTurn TForm1::LongestRunTurn(const TVoltbike& bike, int lookAhead,
                                             double tieSwitchChance) {
  // A run of -1 lets the first heading tried win even when it is blocked at once.
  TVoltbikeTurn turn{bike.Dir, -1};
  const int reverse = (bike.Dir + 2) % 4;
  for (int d = 0; d < 4; ++d) {
    if (d == reverse) continue;
    int x = bike.X + kHeadingDX[d];
    int y = bike.Y + kHeadingDY[d];
    int k = 0;
    while (Inside(x, y) && FVoltbikeGrid[x][y] == kFree && k < lookAhead) {
      ++k;
      x += kHeadingDX[d];
      y += kHeadingDY[d];
    }
    // Ties favour the lower heading: with three equal runs and a chance of 0.25, the first
    // survives both draws with 0.75 * 0.75, about 56%.
    if (k > turn.Run) {
      turn = {d, k};
    } else if (k == turn.Run && tieSwitchChance > 0 && RandomReal() < tieSwitchChance) {
      // A chance of 0 draws nothing, leaving the game's sequence alone.
      turn.Dir = d;
    }
  }
  return turn;
}

void TForm1::SteerRival(TVoltbike& bike) {
  bike.Dir = LongestRunTurn(bike, kLookAhead, kTieSwitchChance).Dir;
}

void TForm1::UpdateVoltbikes(double dt) {
  TVoltbike& player = FVoltbikes[0];
  if (player.Alive) {
    // A key that would reverse the bike gives way to the next held key.
    if (FKeyUp && player.Dir != 2)
      player.Dir = 0;
    else if (FKeyRight && player.Dir != 3)
      player.Dir = 1;
    else if (FKeyDown && player.Dir != 0)
      player.Dir = 2;
    else if (FKeyLeft && player.Dir != 1)
      player.Dir = 3;
    FVoltbikeTurbo = FKeyFire;
  }

  for (int i = 0; i < 4; ++i) {
    TVoltbike& b = FVoltbikes[i];
    if (!b.Alive) continue;
    const double speed = i == 0 ? (FVoltbikeTurbo ? 38.0 : 22.0) + 1.2 * FLevel : 21 + 1.5 * FLevel;
    // Fractions of a cell carry over: at level 1 with turbo, 39.2 cells/s over 0.05 s adds 1.96,
    // so one step is taken and 0.96 kept.
    b.MoveAcc += speed * dt;
    while (b.MoveAcc >= 1) {
      b.MoveAcc -= 1;
      if (i != 0) SteerRival(b);
      const int nx = b.X + kHeadingDX[b.Dir];
      const int ny = b.Y + kHeadingDY[b.Dir];
      if (!Inside(nx, ny) || FVoltbikeGrid[nx][ny] != kFree) {
        b.Alive = false;
        SpawnExplosion(CellX(nx), CellY(ny), 30, b.BurstColor);
        if (i == 0) {
          LoseLife();
          // Leaving here skips the remaining rivals and the win test, so a frame that costs a life
          // cannot also clear the sector.
          return;
        }
        AddScore(kRivalPoints);
        break;
      }
      b.X = nx;
      b.Y = ny;
      FVoltbikeGrid[nx][ny] = i + 1;
    }
  }

  if (!FVoltbikes[1].Alive && !FVoltbikes[2].Alive && !FVoltbikes[3].Alive) SectorCleared(0);
}

void TForm1::DrawVoltbikeScene(TCanvas& c) const {
  // The border runs through the wall cells, which are not filled.
  GlowRect(c, CellX(0), CellY(0), CellX(kVoltbikeCols - 1), CellY(kVoltbikeRows - 1),
           kArenaFrameGlow, kArenaFrameCore, 2);

  // Cells never overlap (at most 8 pixels wide, 9.3 apart), so the order they
  // are filled in cannot change the picture; row by row keeps the writes
  // close together in the back buffer.
  for (int y = 1; y <= kVoltbikeRows - 2; ++y) {
    const double cy = CellY(y);
    const int top = ToPixel(cy - 3), bottom = ToPixel(cy + 4);
    for (int x = 1; x <= kVoltbikeCols - 2; ++x) {
      const std::int32_t v = FVoltbikeGrid[x][y];
      if (v <= 0) continue;
      const double cx = CellX(x);
      c.BrushColor = v == 1 ? kPlayerTrail : kRivalTrail;
      c.FillRect(ToPixel(cx - 3), top, ToPixel(cx + 4), bottom);
    }
  }

  // Only the head of a crashed bike disappears; its trail stays in the grid and still blocks.
  for (const TVoltbike& b : FVoltbikes) {
    if (!b.Alive) continue;
    const double cx = CellX(b.X);
    const double cy = CellY(b.Y);
    GlowRect(c, cx - 5, cy - 5, cx + 5, cy + 5, b.HeadColor, kBikeHeadCore, 2);
  }

  DrawArenaHint(c, u"HOLD SPACE FOR TURBO BOOST");
}

}  // namespace halvek
