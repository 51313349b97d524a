#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "app/form.h"
#include "arenas/arena_common.h"
#include "render/palette.h"

namespace halvek {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The core the rings wrap; every ring angle is measured here.
constexpr double kCoreX = 512;
constexpr double kCoreY = 165;

constexpr int kRingCount = 5;
// One glow and core pair per ring.
static_assert(std::size(kZelRingGlow) == kRingCount && std::size(kZelRingCore) == kRingCount);
constexpr int kSegmentCount = 16;

constexpr double kFirstRadius = 95;
constexpr double kRingSpacing = 36;
constexpr double kDeathRadius = 540;
constexpr double kShotBand = 12;
constexpr double kPlayerBand = 10;
constexpr double kWinDistance = 68;

constexpr double kMinX = 180, kMaxX = 844;
constexpr double kMinY = 165, kMaxY = 690;
constexpr double kSpeedX = 310, kSpeedY = 220;

constexpr double kFirePeriod = 0.14;
constexpr double kShotSpeed = 680;
constexpr double kMuzzleOffset = 14;
constexpr int kSegmentPoints = 50;

// Fraction of its sixteenth a segment's chord spans; the rest is the notch.
constexpr double kChordFraction = 0.92;

double CoreDistance(double x, double y) {
  return Distance(x, y, kCoreX, kCoreY);
}
double CoreAngle(double x, double y) {
  return std::atan2(y - kCoreY, x - kCoreX);
}

}  // namespace

void TForm1::InitZelCone() {
  FStage = stZelCone;
  // FFireCooldown is left alone: a cooldown from the last arena runs on here.
  FPlayerX = 512;
  FPlayerY = 670;
  FZelDescentSpeed = 14 + 2.5 * FLevel;
  for (int i = 0; i < kRingCount; ++i) {
    TZelRing& ring = FZelRings[i];
    ring.Radius = kFirstRadius + kRingSpacing * i;
    ring.Angle = kTwoPi * RandomReal();
    ring.Spin = (0.85 + 0.14 * i + 0.12 * FLevel) * (i % 2 == 0 ? 1 : -1);
    ring.GlowColor = kZelRingGlow[i];
    ring.CoreColor = kZelRingCore[i];
    for (bool& present : ring.Segments) present = true;
    ring.Segments[RandomInt(kSegmentCount)] = false;
  }
}

int TForm1::ZelSegmentIndex(const TZelRing& ring, double a) const {
  // Ring angles are never wrapped, so several whole turns may need removing.
  double rel = a - ring.Angle;
  while (rel < 0) rel += kTwoPi;
  while (rel >= kTwoPi) rel -= kTwoPi;
  return static_cast<int>(std::trunc(rel / kTwoPi * kSegmentCount)) % kSegmentCount;
}

void TForm1::UpdateZelCone(double dt) {
  // Each key on its own, so opposite keys at an edge do not simply cancel.
  if (FKeyLeft) FPlayerX = std::max(FPlayerX - kSpeedX * dt, kMinX);
  if (FKeyRight) FPlayerX = std::min(FPlayerX + kSpeedX * dt, kMaxX);
  if (FKeyUp) FPlayerY = std::max(FPlayerY - kSpeedY * dt, kMinY);
  if (FKeyDown) FPlayerY = std::min(FPlayerY + kSpeedY * dt, kMaxY);

  if (FireReady(FFireCooldown, FKeyFire, dt, kFirePeriod))
    SpawnProj(true, 0, FPlayerX, FPlayerY - kMuzzleOffset, -std::numbers::pi / 2, kShotSpeed);

  for (TZelRing& ring : FZelRings) {
    ring.Angle += ring.Spin * dt;
    ring.Radius += FZelDescentSpeed * dt;
    if (ring.Radius > kDeathRadius) {
      SpawnExplosion(FPlayerX, FPlayerY, 35, kZelOverrunSparks);
      LoseLife();
      return;
    }
  }

  for (TProj& shot : FProjs) {
    if (!shot.Active) continue;
    // Shots fly straight up here; the tiny VX of a -pi/2 heading is ignored.
    shot.Y += shot.VY * dt;
    if (shot.Y < kCoreY) {
      shot.Active = false;
      continue;
    }
    const double d = CoreDistance(shot.X, shot.Y);
    const double a = CoreAngle(shot.X, shot.Y);
    for (TZelRing& ring : FZelRings) {
      if (std::abs(d - ring.Radius) >= kShotBand) continue;
      bool& segment = ring.Segments[ZelSegmentIndex(ring, a)];
      if (!segment) continue;  // through the gap, on to the next ring
      segment = false;
      shot.Active = false;
      SpawnExplosion(shot.X, shot.Y, 10, ring.CoreColor);
      AddScore(kSegmentPoints);
      break;
    }
  }

  // Only the player's centre counts, not the drawn box.
  const double d = CoreDistance(FPlayerX, FPlayerY);
  const double a = CoreAngle(FPlayerX, FPlayerY);
  for (const TZelRing& ring : FZelRings) {
    if (std::abs(d - ring.Radius) < kPlayerBand && ring.Segments[ZelSegmentIndex(ring, a)]) {
      SpawnExplosion(FPlayerX, FPlayerY, 35, kPlayerSparks);
      LoseLife();
      return;
    }
  }

  if (d < kWinDistance) SectorCleared(1);
}

void TForm1::DrawZelConeScene(TCanvas& c) const {
  GlowRect(c, kCoreX - 45, kCoreY - 35, kCoreX + 45, kCoreY + 35, kZelCoreBoxGlow, kZelCoreBoxCore,
           2);
  DrawVecTextCenteredAt(c, u"ZEL", kCoreX, kCoreY - 12, 12, kZelLabel);

  for (const TZelRing& ring : FZelRings) {
    for (int k = 0; k < kSegmentCount; ++k) {
      if (!ring.Segments[k]) continue;
      const double a1 = ring.Angle + kTwoPi * k / kSegmentCount;
      const double a2 = ring.Angle + kTwoPi * (k + kChordFraction) / kSegmentCount;
      GlowLine(c, kCoreX + ring.Radius * std::cos(a1), kCoreY + ring.Radius * std::sin(a1),
               kCoreX + ring.Radius * std::cos(a2), kCoreY + ring.Radius * std::sin(a2),
               ring.GlowColor, ring.CoreColor, 2);
    }
  }

  GlowRect(c, FPlayerX - 8, FPlayerY - 12, FPlayerX + 8, FPlayerY + 12, kPlayerGlow, kPlayerCore,
           2);
  DrawArenaHint(c, u"BLAST A GAP AND ENTER THE ZEL CORE");
}

}  // namespace halvek
