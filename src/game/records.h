#pragma once
#include <atomic>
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

constexpr int kVoltbikeCols = 88;
constexpr int kVoltbikeRows = 62;

struct TVoltbike {
  // The player's flag is read by the audio thread.
  std::atomic<bool> Alive;
  bool IsPlayer;
  std::int32_t X, Y;
  std::int32_t Dir;  // 0 up, 1 right, 2 down, 3 left
  double MoveAcc;
  TColor HeadColor;
  TColor BurstColor;
};

// One step along each heading, by TVoltbike::Dir.
constexpr int kHeadingDX[4] = {0, 1, 0, -1};
constexpr int kHeadingDY[4] = {-1, 0, 1, 0};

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

struct TZelRing {
  double Radius;
  double Angle;
  double Spin;
  bool Segments[16];
  TColor GlowColor;
  TColor CoreColor;
};

constexpr int kMazeCols = 15;
constexpr int kMazeRows = 11;

}  // namespace halvek
