// The command line: what each word does, and that anything else is refused
// before a window opens.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "halvek_version.h"

namespace halvek {
namespace {

struct TLineCase {
  std::vector<const char*> Args;
  bool Help, Version, Fullscreen, NoSplash;
  const char* Error;  // what the message names, or "" when accepted
  int FrameCap = 0;
};

TEST(CommandLine, EachWordAndWhatIsRefused) {
  const TLineCase cases[] = {
      {{}, false, false, false, false, ""},
      {{"--help"}, true, false, false, false, ""},
      {{"-h"}, true, false, false, false, ""},
      {{"--version"}, false, true, false, false, ""},
      {{"--fullscreen", "--no-splash"}, false, false, true, true, ""},
      {{"--no-splash", "--no-splash"}, false, false, false, true, ""},
      {{"--fullscren"}, false, false, false, false, "unknown option '--fullscren'"},
      {{"-x"}, false, false, false, false, "unknown option '-x'"},
      {{"--fullscreen", "level3"}, false, false, true, false, "unexpected argument 'level3'"},
      // The first fault is the one reported; what follows is not read.
      {{"a", "--help"}, false, false, false, false, "unexpected argument 'a'"},
  // Windows' own way of asking for help; elsewhere a stray argument.
#ifdef _WIN32
      {{"/?"}, true, false, false, false, ""},
#else
      {{"/?"}, false, false, false, false, "unexpected argument '/?'"},
#endif
      {{"--fps", "60"}, false, false, false, false, "", 60},
      {{"--fps", "10", "--fullscreen"}, false, false, true, false, "", 10},
      {{"--fps", "1000"}, false, false, false, false, "", 1000},
      {{"--fps", "9"}, false, false, false, false, "--fps takes a number"},
      {{"--fps", "1001"}, false, false, false, false, "--fps takes a number"},
      {{"--fps", "60x"}, false, false, false, false, "--fps takes a number"},
      {{"--fps", "99999999999999999999"}, false, false, false, false, "--fps takes a number"},
      {{"--fps"}, false, false, false, false, "--fps takes a number"},
      {{"--fps", "--help"}, false, false, false, false, "--fps takes a number"},
  };
  for (const TLineCase& c : cases) {
    std::vector<const char*> argv = {"halvek"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    const std::string what = argv.size() > 1 ? argv[1] : "(none)";
    EXPECT_EQ(line.Help, c.Help) << what;
    EXPECT_EQ(line.Version, c.Version) << what;
    EXPECT_EQ(line.Fullscreen, c.Fullscreen) << what;
    EXPECT_EQ(line.NoSplash, c.NoSplash) << what;
    EXPECT_EQ(line.Error.rfind(c.Error, 0), 0u) << what << ": " << line.Error;
    EXPECT_EQ(line.Error.empty(), *c.Error == '\0') << what;
    EXPECT_EQ(line.FrameCap, c.FrameCap) << what;
  }
}

// A help or version text that could not be written (a full disk, a closed
// pipe) did not reach its reader: exit 1, and nothing more is tried.
TEST(CommandLine, AFailedWriteOfTheAnswerExitsWithOne) {
  static int writes = 0;
  const TTextWriter failing = [](const std::string&) {
    ++writes;
    return false;
  };
  const TTextWriter working = [](const std::string&) { return true; };
  struct TCase {
    const char* Arg;
    int Written, Failed;
  };
  for (const TCase& c :
       {TCase{"--help", 0, kExitWriteFailed}, TCase{"--version", 0, kExitWriteFailed},
        TCase{"--bad", kExitUsage, kExitUsage}}) {
    SCOPED_TRACE(c.Arg);
    const char* argv[] = {"halvek", c.Arg};
    const TCommandLine line = ParseCommandLine(2, argv);
    EXPECT_EQ(AnswerWithoutGame(line, working, working), c.Written);
    writes = 0;
    EXPECT_EQ(AnswerWithoutGame(line, failing, failing), c.Failed);
    EXPECT_EQ(writes, 1);
  }
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(WriteWhole(UsageText(), full));
  std::fclose(full);
}

TEST(CommandLine, VersionAndUsageTexts) {
  EXPECT_EQ(VersionText(), std::string("halvek ") + kVersion + "\n");
  const std::string usage = UsageText();
  for (const char* word : {"--fullscreen", "--no-splash", "--fps", "--help", "--version", "Escape"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  // One screen.
  int lines = 0;
  for (char ch : usage) lines += ch == '\n';
  EXPECT_LE(lines, 24);
}

}  // namespace
}  // namespace halvek
