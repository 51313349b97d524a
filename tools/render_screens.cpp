// render-screens: writes the key screens of the game (title, hub, each arena
// at its start and in play, the pause and game over) as PNG files, the
// pictures the golden tests compare against.
#include <cstdio>
#include <string>

#include "golden/key_screens.h"
#include "lib/png_write.h"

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
    } else if (arg == "--list") {
      for (const TKeyScreen& s : KeyScreens()) std::printf("%s\n", s.Name);
      return 0;
    } else {
      std::fprintf(arg == "--help" ? stdout : stderr,
                   "Usage: render-screens [--out DIR] [--only NAME] [--list]\n"
                   "Renders each key screen from its scripted run (seed 1, dt 0.05) and\n"
                   "writes DIR/NAME.png (DIR defaults to the current directory).\n");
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
