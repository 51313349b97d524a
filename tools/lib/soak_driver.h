#pragma once
// The soak: hours of game time of every arena with random and scripted
// input, the game state checked after every frame.
#include <cstdint>
#include <functional>
#include <string>

#include "game/records.h"

namespace halvek::tools {

struct TSoakSetup {
  double HoursPerArena = 1.0;  // game time each of the four arenas gets at least
  std::uint64_t Seed = 1;
  int RenderEvery = 8;  // a whole AppIdle frame every Nth frame, update only in between
  // A client size held for the whole run (0: the game's own, resized now
  // and then at random).
  int ClientWidth = 0;
  int ClientHeight = 0;
  // Every present also composed whole and compared, and the window's image
  // compared with the surface: a frame that differs fails the run.
  bool CheckPresent = false;
  // Called about every ten game minutes with a one-line summary.
  std::function<void(const std::string&)> Progress;
};

struct TSoakReport {
  std::int64_t Frames = 0;
  std::int64_t RenderedFrames = 0;
  double StageSeconds[kStageCount] = {};
  int Games = 0;
  int GameOvers = 0;
  int LivesLost = 0;
  int SectorsWon = 0;     // by play
  int SectorsForced = 0;  // by the soak
  int StalledRounds = 0;  // forced because nothing ended them for two minutes
  int LevelUps = 0;
  int MaxLevel = 0;
  std::int32_t MaxScore = 0;
  std::int64_t AudioBuffers = 0;
  std::string Failure;  // empty when every check held
  std::string Summary() const;
};

bool RunSoak(const TSoakSetup& setup, TSoakReport& report);

}  // namespace halvek::tools
