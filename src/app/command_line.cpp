#include "app/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "halvek_version.h"

namespace halvek {

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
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
    } else if (std::strcmp(a, "--fps") == 0) {
      const char* n = i + 1 < argc ? argv[++i] : "";
      char* end = nullptr;
      errno = 0;
      const long fps = std::strtol(n, &end, 10);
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
         "  game controller         d-pad or left stick to move, A or Start to fire\n";
}

int AnswerWithoutGame(const TCommandLine& line, void (*out)(const std::string&),
                      void (*err)(const std::string&)) {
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
