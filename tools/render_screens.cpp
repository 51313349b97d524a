// render-screens: writes the key screens of the game (title, hub, each arena
// at its start and in play, the pause and game over) as PNG files, the
// pictures the golden tests compare against; and, for the scripts that read
// the real window's screenshots, where and in which colours the game draws.
#include <cstdio>
#include <string>

#include "golden/key_screens.h"
#include "lib/png_write.h"
#include "render/layout.h"
#include "render/palette.h"

namespace {

// A palette entry with its name written once, so the two cannot drift apart.
// clang-format off
#define NAMED(colour) {#colour, colour}
// clang-format on

// A small JSON object: the palette entries the screen readers look for,
// the hub's box centres and half height, and the font's spacing.
bool WriteLayout(const std::string& path) {
  using namespace halvek;
  std::FILE* f = path == "-" ? stdout : std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  struct TNamed {
    const char* Name;
    TColor Color;
  };
  const TNamed colours[] = {
      NAMED(kScoreText),    NAMED(kLevelText),       NAMED(kCreditText),     NAMED(kSweepBright),
      NAMED(kSweepDark),    NAMED(kTitleBoxCore),    NAMED(kPromptText),     NAMED(kHubHeadingText),
      NAMED(kHubBoxCore),   NAMED(kHubSelectedCore), NAMED(kHubClearedCore), NAMED(kStageClearText),
      NAMED(kGameOverText), NAMED(kArenaFrameCore),  NAMED(kZelCoreBoxCore), NAMED(kMazeWallCore),
      NAMED(kPlayerCore),   NAMED(kPlayerShotCore),
  };
#undef NAMED
  std::fprintf(f, "{\n  \"palette\": {");
  const char* sep = "\n";
  for (const TNamed& c : colours) {
    std::fprintf(f, "%s    \"%s\": \"#%06X\"", sep, c.Name, static_cast<unsigned>(c.Color));
    sep = ",\n";
  }
  std::fprintf(f, "\n  },\n");
  std::fprintf(f, "  \"hubColumnX\": [%g, %g],\n  \"hubRowY\": [%g, %g],\n", kHubColumnX[0],
               kHubColumnX[1], kHubRowY[0], kHubRowY[1]);
  std::fprintf(f, "  \"hubBoxHalfH\": %g,\n", kHubBoxHalfH);
  std::fprintf(f, "  \"fontAdvance\": %g,\n  \"fontGap\": %g\n}\n", kFontAdvance, kFontGap);
  const bool ok = std::ferror(f) == 0;
  return (f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace halvek;
  using namespace halvek::tools;
  std::string dir = ".";
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--layout" && i + 1 < argc) {
      const std::string path = argv[++i];
      if (WriteLayout(path)) return 0;
      std::fprintf(stderr, "render-screens: cannot write %s\n", path.c_str());
      return 1;
    } else if (arg == "--list") {
      for (const TKeyScreen& s : KeyScreens()) std::printf("%s\n", s.Name);
      return 0;
    } else {
      std::fprintf(arg == "--help" ? stdout : stderr,
                   "Usage: render-screens [--out DIR] [--only NAME] [--list]\n"
                   "       render-screens --layout FILE\n"
                   "Renders each key screen from its scripted run (seed 1, dt 0.05) and\n"
                   "writes DIR/NAME.png (DIR defaults to the current directory).\n"
                   "--layout writes the palette entries, hub boxes and font spacing that\n"
                   "tools/e2e/probe.py reads screenshots by, as JSON (FILE - is stdout).\n");
      return arg == "--help" ? 0 : 2;
    }
  }
  int written = 0;
  for (const TKeyScreen& screen : KeyScreens()) {
    if (!only.empty() && only != screen.Name) continue;
    TBitmap image;
    std::string error;
    const std::string path = dir + "/" + screen.Name + ".png";
    if (!RenderKeyScreen(screen, image, error)) {
      std::fprintf(stderr, "render-screens: %s\n", error.c_str());
      return 1;
    }
    if (!WritePng(path, image)) return 1;
    std::printf("%s\n", path.c_str());
    ++written;
  }
  if (written == 0) {
    std::fprintf(stderr, "render-screens: no screen named %s\n", only.c_str());
    return 1;
  }
  return 0;
}
