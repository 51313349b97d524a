#pragma once
// What the arenas have in common: distances, and the fire cooldown that runs
// on from one arena into the next. Their colours are in render/palette.h,
// their hint line is TForm1::DrawArenaHint.
#include <cmath>

namespace halvek {

inline double Distance(double x1, double y1, double x2, double y2) {
  return std::hypot(x2 - x1, y2 - y1);
}

// Runs the cooldown down (only while it is above zero) and, with fire held
// once it has run out, restarts it at the full period: set, not added, so
// time overshot is never banked. True when a shot leaves this frame.
inline bool FireReady(double& cooldown, bool fireHeld, double dt, double period) {
  if (cooldown > 0) cooldown -= dt;
  if (fireHeld && cooldown <= 0) {
    cooldown = period;
    return true;
  }
  return false;
}

}  // namespace halvek
