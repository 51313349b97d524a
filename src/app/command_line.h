#pragma once
// What the program takes on its command line. Everything else about a run
// is fixed: there is no configuration file.
#include <string>

namespace halvek {

struct TCommandLine {
  bool Help = false;
  bool Version = false;
  bool Fullscreen = false;
  bool NoSplash = false;
  // --fps N: frames a second the game is held to; 0 leaves it unpaced.
  int FrameCap = 0;
  // Empty when the line is good; else what was wrong, for the usage message.
  std::string Error;
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage and the controls, one screen, ending in a newline.
std::string UsageText();
// "halvek", the version and a newline.
std::string VersionText();

// The frame caps --fps takes.
constexpr int kMinFrameCap = 10;
constexpr int kMaxFrameCap = 1000;

// Exit codes of a run that ends at its command line.
constexpr int kExitUsage = 2;

// What a line that asks for no game gets, written through out (stdout) and
// err (stderr): the help, the version, or the usage after a fault. Returns
// the exit code, or -1 when the game is to run.
int AnswerWithoutGame(const TCommandLine& line, void (*out)(const std::string&),
                      void (*err)(const std::string&));

}  // namespace halvek
