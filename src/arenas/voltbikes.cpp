#include <cmath>

#include "app/form.h"
#include "arenas/arena_common.h"
#include "game/rounding.h"

namespace halvek {

namespace {

constexpr int kDX[4] = {0, 1, 0, -1};
constexpr int kDY[4] = {-1, 0, 1, 0};

constexpr std::int32_t kFree = 0;
constexpr std::int32_t kWall = 9;

constexpr int kLookAhead = 28;
constexpr double kTieSwitchChance = 0.25;
constexpr int kRivalPoints = 350;

constexpr TColor kPlayerHead = 0x0F6EA0;
constexpr TColor kPlayerBurst = 0x5AF5FF;
constexpr TColor kPlayerTrail = 0x50F5FF;
constexpr TColor kRivalHead = 0xA05F0A;
constexpr TColor kRivalBurst = 0xFFD73C;
constexpr TColor kRivalTrail = 0xFFCD32;

constexpr TColor kBorderGlow = 0x0F5096;
constexpr TColor kBorderCore = 0x46C3FF;
constexpr TColor kHeadCore = 0xFFFFFF;

double CellX(int x) {
  return 100 + 9.3 * x;
}
double CellY(int y) {
  return 105 + 9.8 * y;
}

bool Inside(int x, int y) {
  return x > 0 && x < kVoltbikeCols - 1 && y > 0 && y < kVoltbikeRows - 1;
}

int Px(double v) {
  return ToPixel(v);
}

void ResetBike(TVoltbike& b, bool alive, bool player, int x, int y, int dir) {
  b.Alive = alive;
  b.IsPlayer = player;
  b.X = x;
  b.Y = y;
  b.Dir = dir;
  b.MoveAcc = 0;
  b.HeadColor = player ? kPlayerHead : kRivalHead;
  b.BurstColor = player ? kPlayerBurst : kRivalBurst;
}

}  // namespace

void TForm1::InitVoltbikes() {
  FStage = stVoltbikes;
  for (int x = 0; x < kVoltbikeCols; ++x)
    for (int y = 0; y < kVoltbikeRows; ++y) FVoltbikeGrid[x][y] = Inside(x, y) ? kFree : kWall;

  ResetBike(FVoltbikes[0], true, true, 16, 31, 1);
  FVoltbikeGrid[16][31] = 1;

  const int rivals = FLevel < 3 ? FLevel : 3;
  const int spacing = 62 / (rivals + 1);
  for (int i = 1; i <= 3; ++i) {
    const bool alive = i <= rivals;
    ResetBike(FVoltbikes[i], alive, false, 72, spacing * i, 3);
    if (alive) FVoltbikeGrid[72][spacing * i] = i + 1;
  }
}

void TForm1::SteerRival(TVoltbike& bike) {
  int best = bike.Dir;
  int bestLen = -1;
  const int reverse = (bike.Dir + 2) % 4;
  for (int d = 0; d < 4; ++d) {
    if (d == reverse) continue;
    int x = bike.X + kDX[d];
    int y = bike.Y + kDY[d];
    int k = 0;
    while (Inside(x, y) && FVoltbikeGrid[x][y] == kFree && k < kLookAhead) {
      ++k;
      x += kDX[d];
      y += kDY[d];
    }
    if (k > bestLen) {
      best = d;
      bestLen = k;
    } else if (k == bestLen && RandomReal() < kTieSwitchChance) {
      best = d;
    }
  }
  bike.Dir = best;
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
    b.MoveAcc += speed * dt;
    while (b.MoveAcc >= 1) {
      b.MoveAcc -= 1;
      if (i != 0) SteerRival(b);
      const int nx = b.X + kDX[b.Dir];
      const int ny = b.Y + kDY[b.Dir];
      if (!Inside(nx, ny) || FVoltbikeGrid[nx][ny] != kFree) {
        b.Alive = false;
        SpawnExplosion(CellX(nx), CellY(ny), 30, b.BurstColor);
        if (i == 0) {
          LoseLife();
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

  if (!FVoltbikes[1].Alive && !FVoltbikes[2].Alive && !FVoltbikes[3].Alive)
    SectorCleared(0, "VOLTBIKES CLEARED", 1000);
}

void TForm1::DrawVoltbikeScene(TCanvas& c) const {
  // The border stands for the wall cells, which are not filled.
  GlowRect(c, 100, 105, 909.1, 702.8, kBorderGlow, kBorderCore, 2);

  // Cells never overlap (at most 8 pixels wide, 9.3 apart), so the order they
  // are filled in cannot change the picture; row by row keeps the writes
  // close together in the back buffer.
  for (int y = 1; y <= kVoltbikeRows - 2; ++y) {
    const double cy = CellY(y);
    const int top = Px(cy - 3), bottom = Px(cy + 4);
    for (int x = 1; x <= kVoltbikeCols - 2; ++x) {
      const std::int32_t v = FVoltbikeGrid[x][y];
      if (v <= 0) continue;
      const double cx = CellX(x);
      c.BrushColor = v == 1 ? kPlayerTrail : kRivalTrail;
      c.FillRect(Px(cx - 3), top, Px(cx + 4), bottom);
    }
  }

  for (const TVoltbike& b : FVoltbikes) {
    if (!b.Alive) continue;
    const double cx = CellX(b.X);
    const double cy = CellY(b.Y);
    GlowRect(c, cx - 5, cy - 5, cx + 5, cy + 5, b.HeadColor, kHeadCore, 2);
  }

  DrawVecTextCentered(c, u"HOLD SPACE FOR TURBO BOOST", 725, 10, kHintColor);
}

}  // namespace halvek
