#pragma once
// What the stage machine and the pools keep: stages, shots, sparks and
// enemies. The sectors are in sectors.h.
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
  // Keep last: kStageCount counts on it.
  stGameOver,
};
// Every table by stage has this many rows; a static_assert beside each
// keeps it so when a stage is added.
constexpr int kStageCount = stGameOver + 1;

// The high score every start begins with; nothing is kept between runs.
constexpr int kHighScoreStart = 25000;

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

}  // namespace halvek
