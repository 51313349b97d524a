/*
 * Turns the program's arguments into flags or one error text, and answers the runs that need no
 * game. ParseCommandLine only records what it finds; AnswerWithoutGame then decides what to print
 * and returns an exit code, or -1 to let the game start. Output goes through the two callbacks, so
 * nothing here writes to a stream itself.
 */
#include "app/command_line.h"

#include <cstring>

#include "halvek_version.h"

namespace halvek {

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
  // Starts past the program name and stops at the first fault, so the message names the earliest
  // bad argument; flags set before it remain set.
  for (int i = 1; i < argc && line.Error.empty(); ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      line.Help = true;
    } else if (std::strcmp(a, "--version") == 0) {
      line.Version = true;
    } else if (std::strcmp(a, "--fullscreen") == 0) {
      line.Fullscreen = true;
    } else if (std::strcmp(a, "--no-splash") == 0) {
      line.NoSplash = true;
    } else if (a[0] == '-') {
      // A lone "-" ends here too, while an empty argument has no dash and is reported as
      // unexpected.
      line.Error = std::string("unknown option '") + a + "'";
    } else {
      line.Error = std::string("unexpected argument '") + a + "'";
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: halvek [--fullscreen] [--no-splash]\n"
         "       halvek --help | --version\n"
         "\n"
         "An arcade game in glowing vector lines: win the four sectors of the hub.\n"
         "\n"
         "Options:\n"
         "  --fullscreen  start in fullscreen (F11 or Alt+Enter switches back)\n"
         "  --no-splash   start without the splash screen\n"
         "  --help        show this help and exit\n"
         "  --version     show the version and exit\n"
         "\n"
         "Controls:\n"
         "  arrows or A, D, W, S    move, steer, select\n"
         "  Space, Enter or Ctrl    fire, confirm, turbo\n"
         "  F11 or Alt+Enter        fullscreen on and off\n"
         "  Escape                  quit\n"
         "  game controller         d-pad or left stick to move, A or Start to fire\n";
}

int AnswerWithoutGame(const TCommandLine& line, void (*out)(const std::string&),
                      void (*err)(const std::string&)) {
  // The order of these tests is the precedence: "--help --bad" gives the usage on err and exit
  // code 2, and "--version --help" prints only the help.
  if (!line.Error.empty()) {
    err("halvek: " + line.Error + "\n\n" + UsageText());
    return kExitUsage;
  }
  if (line.Help) {
    out(UsageText());
    return 0;
  }
  if (line.Version) {
    out(VersionText());
    return 0;
  }
  return -1;
}

std::string VersionText() {
  return std::string("halvek ") + kVersion + "\n";
}

}  // namespace halvek
