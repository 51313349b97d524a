#pragma once
// The hub's sectors, one row each, in the hub's order: the stage machine,
// the renderer, the artwork tool and the soak all read them from here. A
// sector is numbered as the hub places it: bit 0 is its column, bit 1 its
// row.
#include <cstddef>
#include <iterator>

#include "game/records.h"
#include "render/palette.h"

namespace halvek {

struct TSector {
  // On the hub and in the splash picture.
  const char16_t* Name;
  // The arena that plays it.
  THalvekStage Stage;
  // What winning it shows during the pause, and pays.
  const char* WinText;
  int WinBonus;
  // Its name's colour in the splash picture: a colour of its own arena.
  TColor ArtColor;
};

constexpr TSector kSectors[] = {
    {u"1. VOLTBIKES", stVoltbikes, "VOLTBIKES CLEARED", 1000, kPlayerSparks},
    {u"2. ZEL CONE", stZelCone, "ZEL DE-RESSED!", 1500, kZelRingCore[1]},
    {u"3. BATTLE TANKS", stTanks, "SECTOR SECURED", 1200, kMazeWallCore},
    {u"4. VYR TOWER", stVyrTower, "VYR TOWER ACCESSED", 1500, kBugCore},
};
constexpr int kSectorCount = static_cast<int>(std::size(kSectors));

// The sector an arena stage plays, or -1 for a stage that is no arena.
constexpr int SectorOfStage(int stage) {
  for (int i = 0; i < kSectorCount; ++i)
    if (kSectors[i].Stage == stage) return i;
  return -1;
}

}  // namespace halvek
