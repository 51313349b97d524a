#pragma once
// What the program takes on its command line. Everything else about a run
// is fixed: there is no configuration file.
#include <cstdio>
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
// The help or the version could not be written (a full disk, a closed pipe):
// the reader did not get what was asked for.
constexpr int kExitWriteFailed = 1;

// Whether a writer of the answers got the whole text to its reader.
using TTextWriter = bool (*)(const std::string&);

// What a line that asks for no game gets, written through out (stdout) and
// err (stderr): the help, the version, or the usage after a fault. Returns
// the exit code, or -1 when the game is to run.
int AnswerWithoutGame(const TCommandLine& line, TTextWriter out, TTextWriter err);

// The whole text into the stream and flushed; false when any of it failed.
bool WriteWhole(const std::string& text, std::FILE* stream);

}  // namespace halvek
