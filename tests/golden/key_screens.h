#pragma once
// The key screens: the scripted runs whose frames are the pictures beside
// this file, which the golden test compares and render-screens redraws.
#include <span>
#include <string>

#include "game/records.h"
#include "platform/bitmap.h"

namespace halvek::tools {

// Each is a scripted run with seed 1 and dt 0.05: the way to its screen
// (Opening) and what the player does there (Play).
struct TKeyScreen {
  const char* Name;
  const char* Opening;
  const char* Play;
  int Frame;           // the frame whose back buffer is the picture
  THalvekStage Stage;  // the stage that frame must show
};

std::span<const TKeyScreen> KeyScreens();
bool RenderKeyScreen(const TKeyScreen& screen, TBitmap& out, std::string& error);

}  // namespace halvek::tools
