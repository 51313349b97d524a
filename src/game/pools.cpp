/*
 * Shots, sparks and enemies live in fixed arrays where Active marks a slot in use. Spawning claims
 * the first free slots in array order, and with none left the rest of the request is silently
 * dropped.
 */
#include <cmath>
#include <numbers>

#include "app/form.h"

namespace halvek {

void TForm1::SpawnExplosion(double X, double Y, int Count, TColor Color) {
  // Outside the loop, so the boom sounds even when no spark finds a slot.
  KickExplosionVoice();
  int placed = 0;
  for (TParticle& p : FParticles) {
    if (placed >= Count) break;
    if (p.Active) continue;
    p.Active = true;
    p.X = X;
    p.Y = Y;
    // Drawn in separate statements to fix the order in which the generator is used: angle, speed,
    // life.
    const double r1 = RandomReal();
    const double r2 = RandomReal();
    const double r3 = RandomReal();
    const double a = 2 * std::numbers::pi * r1;
    const double s = 40 + 240 * r2;
    p.VX = s * std::cos(a);
    p.VY = s * std::sin(a);
    p.Life = 0.35 + 0.5 * r3;
    p.Color = Color;
    ++placed;
  }
}

void TForm1::SpawnProj(bool Friendly, int Bounces, double X, double Y, double Angle, double Speed) {
  for (TProj& p : FProjs) {
    if (p.Active) continue;
    p.Active = true;
    p.Friendly = Friendly;
    p.X = X;
    p.Y = Y;
    p.VX = Speed * std::cos(Angle);
    p.VY = Speed * std::sin(Angle);
    p.Bounces = Bounces;
    p.Life = 2.2;
    // Reached only once a slot is claimed, so a dropped shot is silent.
    if (Friendly) StartLaserVoice();
    return;
  }
}

void TForm1::UpdateParticles(double dt) {
  for (TParticle& p : FParticles) {
    if (!p.Active) continue;
    p.X += p.VX * dt;
    p.Y += p.VY * dt;
    p.Life -= dt;
    if (p.Life <= 0) p.Active = false;
  }
}

void TForm1::ClearPools() {
  for (TProj& p : FProjs) p.Active = false;
  for (TParticle& p : FParticles) p.Active = false;
  for (TEnemy& e : FEnemies) e.Active = false;
}

}  // namespace halvek
