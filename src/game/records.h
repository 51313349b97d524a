#pragma once
// What the stage machine and the pools keep: stages, shots, sparks, enemies
// and what each sector pays when won.
#include <cstdint>

#include "platform/color.h"

namespace halvek {

enum THalvekStage : std::uint8_t {
  stAttract,
  stHub,
  stVoltbikes,
  stZelCone,
  stTanks,
  stVyrTower,
  stStageClear,
  stGameOver,
};

// Points between extra discs.
constexpr int kExtraLifeStep = 15000;

constexpr int kProjCount = 30;
constexpr int kParticleCount = 120;
constexpr int kEnemyCount = 40;

struct TProj {
  bool Active;
  bool Friendly;
  double X, Y;
  double VX, VY;
  std::int32_t Bounces;
  double Life;
};

struct TParticle {
  bool Active;
  double X, Y;
  double VX, VY;
  double Life;
  TColor Color;
};

// A tank or a bug.
struct TEnemy {
  bool Active;
  bool Heavy;
  double X, Y;
  double VX, VY;
  double Angle;
  double FireTimer;
  std::int32_t HP;
};

// What winning each sector shows during the pause and pays, by sector as
// the hub numbers them.
struct TSectorWin {
  const char* Text;
  int Bonus;
};
constexpr TSectorWin kSectorWins[4] = {
    {"VOLTBIKES CLEARED", 1000},
    {"ZEL DE-RESSED!", 1500},
    {"SECTOR SECURED", 1200},
    {"VYR TOWER ACCESSED", 1500},
};

}  // namespace halvek
