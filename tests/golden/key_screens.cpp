#include "key_screens.h"

#include "lib/session.h"

namespace halvek::tools {

namespace {

// Every run starts a game at 2 s and picks a sector in the hub. The hub
// toggles one bit of the sector per press, so moves are separate presses
// with the keys up in between.
constexpr const char* kStart = "frame 40 press RETURN\n";
constexpr const char* kToVoltbikes = "frame 40 press RETURN\nframe 42 press RETURN\n";
constexpr const char* kToZel =
    "frame 40 press RETURN\nframe 42 press RIGHT\nframe 44 press RETURN\n";
constexpr const char* kToTanks =
    "frame 40 press RETURN\nframe 42 press DOWN\nframe 44 press RETURN\n";
constexpr const char* kToVyr =
    "frame 40 press RETURN\nframe 42 press RIGHT\nframe 44 press DOWN\n"
    "frame 46 press RETURN\n";

constexpr TKeyScreen kKeyScreens[] = {
    {"title", "", "", 39, stAttract},
    {"hub", kStart, "", 45, stHub},
    {"voltbikes_first", kToVoltbikes, "", 42, stVoltbikes},
    {"voltbikes_mid", kToVoltbikes,
     "frame 55 down UP\nframe 62 up UP\nframe 62 down SPACE\n"
     "frame 70 down LEFT\nframe 75 up LEFT SPACE\n",
     80, stVoltbikes},
    {"zel_first", kToZel, "", 44, stZelCone},
    {"zel_mid", kToZel,
     "frame 45 down SPACE LEFT\nframe 55 up LEFT\nframe 55 down UP\nframe 62 up UP\n", 68,
     stZelCone},
    {"tanks_first", kToTanks, "", 44, stTanks},
    {"tanks_mid", kToTanks,
     "frame 45 down UP\nframe 50 down RIGHT\nframe 53 up RIGHT\nframe 58 up UP\n"
     "frame 58 down SPACE\nframe 66 up SPACE\n",
     68, stTanks},
    {"vyr_first", kToVyr, "", 46, stVyrTower},
    {"vyr_mid", kToVyr,
     "frame 47 down SPACE LEFT\nframe 56 down UP\nframe 60 up LEFT\nframe 66 up UP SPACE\n", 70,
     stVyrTower},
    // Left alone, the bike runs head on into the rival coming the other
    // way; three rounds of that end the game.
    {"stage_clear", kToVoltbikes, "", 90, stStageClear},
    {"game_over", kToVoltbikes, "frame 114 press RETURN\nframe 188 press RETURN\n", 245,
     stGameOver},
};

}  // namespace

std::span<const TKeyScreen> KeyScreens() {
  return kKeyScreens;
}

bool RenderKeyScreen(const TKeyScreen& screen, TBitmap& out, std::string& error) {
  TSessionSetup setup;
  setup.Seed = 1;
  setup.Dt = 0.05;
  setup.CaptureAudio = false;
  if (!ParseScript(screen.Opening, setup, error) || !ParseScript(screen.Play, setup, error)) {
    error = std::string(screen.Name) + ": " + error;
    return false;
  }
  setup.Frames = screen.Frame + 1;
  TSession session(std::move(setup));
  if (!session.Run(error)) return false;
  const THalvekStage stage = session.Form().FStage;
  if (stage != screen.Stage) {
    error = std::string(screen.Name) + ": frame " + std::to_string(screen.Frame) + " shows " +
            StageName(stage) + ", not " + StageName(screen.Stage);
    return false;
  }
  session.CaptureBackBuffer(out);
  return true;
}

}  // namespace halvek::tools
