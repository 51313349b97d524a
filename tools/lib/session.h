#pragma once
// Scripted runs of the real game on the headless host: a seed, frame times
// and key presses by frame or by game time in, pictures of chosen frames and
// the whole sound stream out. The same setup gives the same bytes every time.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek::tools {

// ---- scripts ----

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

// ---- runs ----

class TSession {
 public:
  explicit TSession(TSessionSetup setup);
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // One frame: its scripted input, the frame tick (AppIdle), the sound
  // played up to the new game time, then its pictures.
  bool Step(std::string& error);
  // Steps until Done().
  bool Run(std::string& error);
  bool Done() const;
  // Frames run so far; the next Step runs frame number Frame().
  int Frame() const { return FFrame; }

  TForm1& Form() { return *FForm; }
  THeadlessHost& Host() { return FHost; }
  const std::vector<std::int16_t>& Audio() const;
  std::vector<std::uint8_t> AudioWav() const;

  // The back buffer, or the window image as presented at a client size of
  // width x height (the run's own client size is restored afterwards).
  void CaptureBackBuffer(TBitmap& out) const;
  void CaptureWindow(int width, int height, TBitmap& out);

  // Where pictures of Shot and Window actions go; by default PNG files.
  std::function<bool(const std::string& path, const TBitmap& image, std::string& error)> OnImage;

 private:
  double FrameDt(int frame) const;
  bool Apply(const TAction& action, std::string& error);
  void PumpAudio();

  TSessionSetup FSetup;
  THeadlessHost FHost;
  std::unique_ptr<TForm1> FForm;
  int FFrame = 0;
  int FLastScriptedFrame = -1;
  std::vector<bool> FTimedDone;
  std::vector<int> FReleaseNext;  // keys pressed with Press in the frame just run
  std::size_t FPlayedSamples = 0;
};

// ---- key screens, the pictures the golden tests compare ----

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

// ---- soak ----

// Checks of the game state that must hold after every frame. It remembers
// what it saw (score within a game, high score, game time), so one checker
// follows one game object from frame to frame.
class TInvariantChecker {
 public:
  // False with a description of the first broken rule.
  bool Check(const TForm1& form, std::string& why);

 private:
  bool FSeen = false;
  bool FInGame = false;
  THalvekStage FLastStage = stAttract;
  std::int32_t FLastScore = 0;
  std::int32_t FLastHighScore = 0;
  std::int32_t FLastLevel = 0;
  double FLastGameTime = 0;
};

struct TSoakSetup {
  double HoursPerArena = 1.0;  // game time each of the four arenas gets at least
  std::uint64_t Seed = 1;
  int RenderEvery = 8;  // a whole AppIdle frame every Nth frame, update only in between
  // Called about every ten game minutes with a one-line summary.
  std::function<void(const std::string&)> Progress;
};

struct TSoakReport {
  std::int64_t Frames = 0;
  std::int64_t RenderedFrames = 0;
  double StageSeconds[stGameOver + 1] = {};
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
