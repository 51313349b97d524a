// halvek-run: plays the game headless from a script and writes pictures of
// chosen frames and the sound stream.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/session.h"
#include "lib/wav_write.h"

namespace {

using namespace halvek;
using namespace halvek::tools;

// The caller picks the stream: a request for help goes to stdout and ends with 0, a wrong command
// line goes to stderr and ends with 2. The script help is passed as an argument, so a percent sign
// in it is printed as it is.
void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: halvek-run [options] [SCRIPT]\n"
               "Runs the game on a headless host, frame by frame, and writes what it shows\n"
               "and plays. The same seed, frame times and script give the same bytes.\n"
               "\n"
               "Options (they override the script's settings):\n"
               "  --script PATH        read the script from PATH (or give it as SCRIPT)\n"
               "  -e LINE              one more script line; may be repeated\n"
               "  --seed N             random seed (default 1)\n"
               "  --dt SECONDS         fixed frame time (default 1/60)\n"
               "  --dt-file PATH       recorded frame times, one per frame; frames past\n"
               "                       the end of the list use --dt\n"
               "  --frames N           frames to run (default: until the last action)\n"
               "  --client WxH         window client size for the run (default 1024x768)\n"
               "  --shot N:PATH        PNG of the back buffer after frame N\n"
               "  --window N:WxH:PATH  PNG of the window image after frame N, presented at\n"
               "                       a client size of W x H\n"
               "  --wav PATH           the sound stream as a 22050 Hz mono WAV file, played\n"
               "                       at the pace of game time\n"
               "  --trace              print each change of stage with frame, game time,\n"
               "                       score, discs and level\n"
               "  --help               this text\n"
               "\n"
               "%s",
               ScriptHelp());
}

// Binary mode keeps the bytes unchanged on every platform. If the file cannot be opened, text is
// left alone; an empty file succeeds with an empty text.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// The fourth conversion catches trailing characters: "1024x768" gives 3 and passes, "1024x768a"
// gives 4 and is refused. On failure w and h may already have been overwritten.
bool ParseSize(const std::string& s, int& w, int& h) {
  char x = 0;
  char rest = 0;
  return std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &rest) == 3 && (x == 'x' || x == 'X') &&
         w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

// Returns the exit code, so main can report and leave in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "halvek-run: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scriptText;
  std::string extraLines;
  std::string wavPath;
  std::string dtFile;
  bool trace = false;
  // These record that an option was given, so a setting from the script survives when its option
  // is absent.
  bool haveSeed = false, haveDt = false, haveFrames = false, haveClient = false;
  std::uint64_t seed = 1;
  double dt = 0;
  int frames = -1, clientW = 0, clientH = 0;
  std::string shotLines;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the operand. When there is none it returns false, so an option such as a final
    // "--seed" matches no branch and ends in the usage text.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--trace") {
      trace = true;
    } else if (arg == "--script" || (arg[0] != '-' && scriptText.empty())) {
      const std::string path = arg == "--script" ? (value(v) ? v : "") : arg;
      if (path.empty() || !ReadFile(path, scriptText)) return Fail("cannot read script " + path);
      // Keeps an unfinished last line from running into the first -e line. It also makes the text
      // non-empty, so a second bare SCRIPT is refused even if the first was empty.
      scriptText += "\n";
    } else if (arg == "-e" && value(v)) {
      extraLines += v + "\n";
    } else if (arg == "--seed" && value(v)) {
      char* end = nullptr;
      // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8.
      seed = std::strtoull(v.c_str(), &end, 0);
      if (*end != 0) return Fail("bad seed " + v);
      haveSeed = true;
    } else if (arg == "--dt" && value(v)) {
      char* end = nullptr;
      dt = std::strtod(v.c_str(), &end);
      // Written as a negated comparison so that NaN is refused along with negative times; zero is
      // accepted.
      if (*end != 0 || !(dt >= 0)) return Fail("bad frame time " + v);
      haveDt = true;
    } else if (arg == "--dt-file" && value(v)) {
      dtFile = v;
    } else if (arg == "--frames" && value(v)) {
      char* end = nullptr;
      frames = static_cast<int>(std::strtol(v.c_str(), &end, 10));
      if (*end != 0 || frames < 0) return Fail("bad frame count " + v);
      haveFrames = true;
    } else if (arg == "--client" && value(v)) {
      if (!ParseSize(v, clientW, clientH)) return Fail("bad client size " + v);
      haveClient = true;
    } else if (arg == "--shot" && value(v)) {
      // Only the first colon splits, so the path may contain others. "10:out.png" becomes the
      // script line "frame 10 shot out.png", and the frame number is left for ParseScript to
      // judge.
      const std::size_t colon = v.find(':');
      if (colon == std::string::npos) return Fail("--shot wants N:PATH");
      shotLines += "frame " + v.substr(0, colon) + " shot " + v.substr(colon + 1) + "\n";
    } else if (arg == "--window" && value(v)) {
      const std::size_t a = v.find(':');
      // Without a first colon, b takes over npos, so one test covers both missing colons.
      // "30:800x600:a.png" becomes "frame 30 window 800 600 a.png".
      const std::size_t b = a == std::string::npos ? a : v.find(':', a + 1);
      int w = 0, h = 0;
      if (b == std::string::npos || !ParseSize(v.substr(a + 1, b - a - 1), w, h)) {
        return Fail("--window wants N:WxH:PATH");
      }
      shotLines += "frame " + v.substr(0, a) + " window " + std::to_string(w) + " " +
                   std::to_string(h) + " " + v.substr(b + 1) + "\n";
    } else if (arg == "--wav" && value(v)) {
      wavPath = v;
    } else {
      Usage(stderr);
      return 2;
    }
  }

  TSessionSetup setup;
  std::string error;
  // The order is fixed whatever the order on the command line: script file, then -e lines, then
  // pictures.
  if (!ParseScript(scriptText + extraLines + shotLines, setup, error)) return Fail(error);
  if (!dtFile.empty()) {
    std::string text;
    if (!ReadFile(dtFile, text)) return Fail("cannot read " + dtFile);
    if (!ParseDtList(text, setup.DtList, error)) return Fail(dtFile + ": " + error);
  }
  // Applied after parsing, so that the options win over the script.
  if (haveSeed) setup.Seed = seed;
  if (haveDt) setup.Dt = dt;
  if (haveFrames) setup.Frames = frames;
  if (haveClient) {
    setup.ClientWidth = clientW;
    setup.ClientHeight = clientH;
  }
  setup.CaptureAudio = !wavPath.empty();

  TSession session(std::move(setup));
  // No frame has been reported yet; -1 makes the first one count as a change, provided no stage
  // has that value.
  int lastStage = -1;
  while (!session.Done()) {
    if (!session.Step(error)) return Fail(error);
    const TForm1& f = session.Form();
    const int stage = f.FStage.load();
    if (trace && stage != lastStage) {
      // The session's counter has already moved on when Step returns, so one is taken off to name
      // the frame just run.
      std::printf("frame %d  t %.3f  %s  score %d  discs %d  level %d\n", session.Frame() - 1,
                  f.FGameTime.load(), StageName(stage), static_cast<int>(f.FScore),
                  static_cast<int>(f.FLives), static_cast<int>(f.FLevel));
      lastStage = stage;
    }
  }
  // Written in one piece after the last frame; a run that fails earlier returns before this and
  // writes no WAV.
  if (!wavPath.empty()) {
    const std::vector<std::int16_t>& samples = session.Audio();
    if (!WriteWav(wavPath, samples.data(), samples.size(), kSampleRate, error)) return Fail(error);
  }
  return 0;
}
