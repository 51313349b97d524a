#pragma once
// The voltbike arena's grid and bikes, held in TForm1.
#include <atomic>
#include <cstdint>

#include "platform/color.h"

namespace halvek {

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

}  // namespace halvek
