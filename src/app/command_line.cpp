/*
 * Turns the program's arguments into a TCommandLine and settles the runs that end without a game.
 * ParseCommandLine records either the options or the first fault; AnswerWithoutGame then picks the
 * text, the writer and the exit code. The writers are passed in and report success, which
 * WriteWhole can establish for a C stream.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "halvek_version.h"

namespace halvek {

namespace {
// Windows programs answer the system's own way of asking for help too.
#ifdef _WIN32
constexpr bool kSlashQuestionIsHelp = true;
#else
constexpr bool kSlashQuestionIsHelp = false;
#endif
}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
  // Parsing stops at the first fault. Options read before it stay set, so a caller has to look at
  // Error first.
  for (int i = 1; i < argc && line.Error.empty(); ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 ||
        (kSlashQuestionIsHelp && std::strcmp(a, "/?") == 0)) {
      line.Help = true;
    } else if (std::strcmp(a, "--version") == 0) {
      line.Version = true;
    } else if (std::strcmp(a, "--fullscreen") == 0) {
      line.Fullscreen = true;
    } else if (std::strcmp(a, "--no-splash") == 0) {
      line.NoSplash = true;
    } else if (std::strcmp(a, "--fps") == 0) {
      // The next argument is taken whatever it looks like, so "--fps --help" is a bad number and
      // not a request for help. A missing one becomes the empty string, refused below.
      const char* n = i + 1 < argc ? argv[++i] : "";
      char* end = nullptr;
      // strtol signals overflow through errno but never clears it, so an old error would spoil a
      // good number.
      errno = 0;
      const long fps = std::strtol(n, &end, 10);
      // "60x" leaves end on the x and is refused; the range is checked while still a long, so the
      // cast cannot cut anything off.
      if (*n == '\0' || *end != '\0' || errno != 0 || fps < kMinFrameCap || fps > kMaxFrameCap)
        line.Error = std::string("--fps takes a number of frames a second from ") +
                     std::to_string(kMinFrameCap) + " to " + std::to_string(kMaxFrameCap);
      else
        line.FrameCap = static_cast<int>(fps);
    } else if (a[0] == '-') {
      line.Error = std::string("unknown option '") + a + "'";
    } else {
      line.Error = std::string("unexpected argument '") + a + "'";
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: halvek [--fullscreen] [--no-splash] [--fps N]\n"
         "       halvek --help | --version\n"
         "\n"
         "An arcade game in glowing vector lines: win the four sectors of the hub.\n"
         "\n"
         "Options:\n"
         "  --fullscreen  start in fullscreen (F11 or Alt+Enter switches back)\n"
         "  --no-splash   start without the splash screen\n"
         "  --fps N       at most N frames a second (10 to 1000): less work for the\n"
         "                processor and the fan, up to a frame more delay to the keys\n"
         "  --help        show this help and exit\n"
         "  --version     show the version and exit\n"
         "\n"
         "Controls:\n"
         "  arrows or A, D, W, S    move, steer, select\n"
         "  Space, Enter or Ctrl    fire, confirm, turbo\n"
         "  F11 or Alt+Enter        fullscreen on and off\n"
         "  Escape                  quit\n"
         "  game controller         d-pad or left stick to move, A or Start to fire,\n"
         "                          Back to quit\n";
}

// A fault outranks help, and help outranks the version: "--help --bogus" prints the usage to err
// and returns 2.
int AnswerWithoutGame(const TCommandLine& line, TTextWriter out, TTextWriter err) {
  if (!line.Error.empty()) {
    err("halvek: " + line.Error + "\n\n" + UsageText());
    return kExitUsage;
  }
  // Nothing more is said of a failed write: it would go the same way.
  if (line.Help) return out(UsageText()) ? 0 : kExitWriteFailed;
  if (line.Version) return out(VersionText()) ? 0 : kExitWriteFailed;
  return -1;
}

bool WriteWhole(const std::string& text, std::FILE* stream) {
  const bool written = std::fputs(text.c_str(), stream) >= 0;
  // The flush comes first so that it runs even after a failed fputs; buffered text may meet a full
  // disk only here.
  return std::fflush(stream) == 0 && written && std::ferror(stream) == 0;
}

std::string VersionText() {
  return std::string("halvek ") + kVersion + "\n";
}

}  // namespace halvek
