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

// Up, then the D and W letters: the trail turns up, right and up again, and
// the bike rides on into the top wall.
constexpr const char* kVoltbikesIntoTheWall =
    "frame 45 press UP\nframe 49 press d\nframe 52 press w\n";
// Up the first column, right along row 4, down into row 5 and face right
// (a quarter turn is nine frames): shells held on fly along row 5 and back
// off its far wall, and the first tank to cross the row is hit.
constexpr const char* kTanksDownRow5 =
    "frame 45 down LEFT\nframe 54 up LEFT\nframe 54 down UP\nframe 61 up UP\n"
    "frame 61 down RIGHT\nframe 70 up RIGHT\nframe 70 down UP\nframe 84 up UP\n"
    "frame 84 down RIGHT\nframe 93 up RIGHT\nframe 93 down UP\nframe 100 up UP\n"
    "frame 100 down LEFT\nframe 109 up LEFT\nframe 109 down SPACE\n";
// Straight up, firing: three bugs shot on the way, and the tower, still in
// its first open spell, entered.
constexpr const char* kVyrStraightIn = "frame 47 down UP SPACE\nframe 90 up UP SPACE\n";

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
    {"voltbikes_turns", kToVoltbikes, kVoltbikesIntoTheWall, 60, stVoltbikes},
    // The crash into the wall: the pause with a disc less, then the hub.
    {"voltbikes_wall", kToVoltbikes, kVoltbikesIntoTheWall, 76, stStageClear},
    {"hub_disc_lost", kToVoltbikes, kVoltbikesIntoTheWall, 110, stHub},
    // The first shot takes a segment out of the outer ring: 50 and sparks.
    {"zel_hit", kToZel, "frame 48 press SPACE\n", 55, stZelCone},
    // The first tank destroyed: 400, its sparks, shells still in the row.
    {"tanks_kill", kToTanks, kTanksDownRow5, 151, stTanks},
    // "VYR TOWER ACCESSED" with 300 for bugs and 1500 for the tower, then
    // the hub with sector 4 cleared.
    {"vyr_accessed", kToVyr, kVyrStraightIn, 85, stStageClear},
    {"hub_vyr_cleared", kToVyr, kVyrStraightIn, 125, stHub},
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
