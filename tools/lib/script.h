#pragma once
// The script language of the scripted runs: settings (seed, frame times,
// frames, client size) and key presses or pictures by frame or by game time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/form.h"

namespace halvek::tools {

struct TAction {
  enum class TKind { KeyDown, KeyUp, Press, Shot, Window, Focus };
  TKind Kind = TKind::KeyDown;
  int Key = 0;
  int Width = 0, Height = 0;  // Window
  bool On = true;             // Focus
  std::string Path;           // Shot, Window
};

struct TScriptEntry {
  bool ByTime = false;
  int Frame = 0;      // when !ByTime: frames count from 0
  double Time = 0.0;  // when ByTime: game seconds
  TAction Action;
  int Line = 0;  // in the script text, for messages
};

struct TSessionSetup {
  std::uint64_t Seed = 1;
  double Dt = 1.0 / 60;
  // Recorded frame times, one per frame from frame 0; frames past its end
  // use Dt.
  std::vector<double> DtList;
  // Frames to run; -1 runs until the last scripted action has happened (or
  // to the end of DtList, if that is longer).
  int Frames = -1;
  int ClientWidth = kPlayfieldWidth;
  int ClientHeight = kPlayfieldHeight;
  std::vector<TScriptEntry> Script;
  bool CaptureAudio = true;
};

// Accepts "RETURN", "ENTER", "SPACE", "CTRL", "ESCAPE", "LEFT", "RIGHT",
// "UP", "DOWN", "F11", a single letter or digit, or a number (0x.. allowed);
// case does not matter.
bool ParseKey(std::string_view name, int& virtualKey);
// Adds the script's settings and actions to setup. The format is described
// by ScriptHelp().
bool ParseScript(std::string_view text, TSessionSetup& setup, std::string& error);
bool ParseDtList(std::string_view text, std::vector<double>& dts, std::string& error);
const char* ScriptHelp();
// "line N: ", how every message about a script line starts.
std::string AtLine(int line);

}  // namespace halvek::tools
