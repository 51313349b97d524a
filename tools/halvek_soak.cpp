// halvek-soak: plays the game headless for hours of game time with random
// and scripted input and checks the game state after every frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/soak_driver.h"

namespace {

// The caller picks the stream: --help prints to stdout and ends with 0, a bad command line prints
// to stderr and ends with 2.
void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: halvek-soak [--hours H] [--seed S] [--render-every N] [--quiet]\n"
               "Plays every arena for at least H hours of game time (default 1), with the\n"
               "hub, stage-clear pauses, game overs and new games in between: random keys,\n"
               "a steering bot for the bikes, fire-and-move runs, focus losses, window\n"
               "resizes and frame times from 0 to 0.5 s. Now and then a sector is won by\n"
               "force so that the levels rise. After every frame it checks pools, player,\n"
               "bikes, rings, score, discs, level and stage, and keeps the sound device\n"
               "playing at the pace of game time.\n"
               "\n"
               "  --hours H         game time per arena (default 1; one hour at dt 0.05 is\n"
               "                    72000 frames)\n"
               "  --seed S          seed of the game and of the input (default 1)\n"
               "  --render-every N  run the whole frame (update, render, present) every Nth\n"
               "                    frame and only the update in between (default 8), which\n"
               "                    keeps a run under AddressSanitizer to a few minutes;\n"
               "                    1 renders every frame\n"
               "  --quiet           no progress lines\n"
               "Exits 0 when every check held, 1 with the frame and the broken rule when\n"
               "one did not, 2 on a usage error.\n");
}

}  // namespace

int main(int argc, char** argv) {
  halvek::tools::TSoakSetup setup;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    char* end = nullptr;
    // An option that needs a value but stands last fails the i + 1 test, drops through to the
    // final else and ends as a usage error, so argv is not read past its end.
    if (arg == "--hours" && i + 1 < argc) {
      setup.HoursPerArena = std::strtod(argv[++i], &end);
      // strtod leaves end at the first character it could not use, so "2h" is refused. The test is
      // written as !(x > 0) because strtod also parses "nan", which would slip through x <= 0.
      if (*end != 0 || !(setup.HoursPerArena > 0)) {
        Usage(stderr);
        return 2;
      }
    } else if (arg == "--seed" && i + 1 < argc) {
      // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8.
      setup.Seed = std::strtoull(argv[++i], &end, 0);
      if (*end != 0) {
        Usage(stderr);
        return 2;
      }
    } else if (arg == "--render-every" && i + 1 < argc) {
      setup.RenderEvery = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end != 0 || setup.RenderEvery < 1) {
        Usage(stderr);
        return 2;
      }
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else {
      Usage(stderr);
      return 2;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  // Real time since the start, not game time. The steady clock does not jump when the system time
  // is changed.
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  if (!quiet) {
    // Progress goes to stderr, which leaves stdout to the summary. The lambda refers to elapsed, a
    // local of main, so it must not be called after main returns; with --quiet the member is left
    // as it was.
    setup.Progress = [&](const std::string& line) {
      std::fprintf(stderr, "[%6.1f s] %s\n", elapsed(), line.c_str());
    };
  }
  halvek::tools::TSoakReport report;
  const bool ok = halvek::tools::RunSoak(setup, report);
  // The summary is printed before the verdict is looked at, so a failed run shows how far it came.
  std::printf("%s\n", report.Summary().c_str());
  std::printf("%.1f s of work\n", elapsed());
  if (!ok) {
    std::fprintf(stderr, "halvek-soak: FAILED at %s\n", report.Failure.c_str());
    return 1;
  }
  std::printf("halvek-soak: every check held\n");
  return 0;
}
