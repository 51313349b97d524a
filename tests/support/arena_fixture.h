#pragma once
// Common ground of the arena tests: a form on a headless host, keys held by
// hand, and shots and enemies put straight into the pools.
#include <gtest/gtest.h>

#include <memory>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {

class ArenaTest : public ::testing::Test {
 protected:
  // Starts over with a form of its own, for a test that needs a clean one
  // in each round of a loop.
  void NewForm() { form = std::make_unique<TForm1>(host); }

  // Holds exactly these keys.
  void Keys(bool left, bool right, bool up, bool down, bool fire = false) {
    form->FKeyLeft = left;
    form->FKeyRight = right;
    form->FKeyUp = up;
    form->FKeyDown = down;
    form->FKeyFire = fire;
  }

  // A player's shot in the slot, whatever was there before.
  TProj& PlaceShot(int slot, double x, double y, double vx = 0, double vy = 0) {
    TProj& p = form->FProjs[slot];
    p = TProj{};
    p.Active = true;
    p.Friendly = true;
    p.X = x;
    p.Y = y;
    p.VX = vx;
    p.VY = vy;
    return p;
  }

  // A plain enemy in the slot, whatever was there before.
  TEnemy& PlaceEnemy(int slot, double x, double y, double vx = 0, double vy = 0) {
    TEnemy& e = form->FEnemies[slot];
    e = TEnemy{};
    e.Active = true;
    e.X = x;
    e.Y = y;
    e.VX = vx;
    e.VY = vy;
    return e;
  }

  int ActiveShots() const {
    int n = 0;
    for (const TProj& p : form->FProjs) n += p.Active ? 1 : 0;
    return n;
  }
  int ActiveEnemies() const {
    int n = 0;
    for (const TEnemy& e : form->FEnemies) n += e.Active ? 1 : 0;
    return n;
  }
  int ActiveSparks() const {
    int n = 0;
    for (const TParticle& p : form->FParticles) n += p.Active ? 1 : 0;
    return n;
  }
  int ActiveSparks(TColor color) const {
    int n = 0;
    for (const TParticle& p : form->FParticles) n += (p.Active && p.Color == color) ? 1 : 0;
    return n;
  }

  THeadlessHost host;
  std::unique_ptr<TForm1> form = std::make_unique<TForm1>(host);
};

}  // namespace halvek
