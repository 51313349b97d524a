#pragma once
// A private X server for the desktop tests: one Xvfb for the whole test
// binary, started on first use on a free display and stopped when the binary
// ends (or dies: the server is tied to our life). DISPLAY points at it, and
// SDL audio is the dummy driver so no test needs a sound card.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/sdl/sdl_host.h"

namespace halvek::desktop_test {

class TXvfb {
 public:
  static TXvfb& Instance() {
    static TXvfb server;
    return server;
  }
  bool Running() const { return FPid > 0; }
  const std::string& Problem() const { return FProblem; }
  int DisplayNumber() const { return FDisplay; }

 private:
  TXvfb() { Start(); }
  ~TXvfb() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }

  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  static std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  void Start() {
    const std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
      FProblem = "Xvfb is not installed";
      return;
    }
    // Spread parallel test binaries over different numbers from the start.
    const int first = 100 + static_cast<int>(getpid() % 400);
    for (int n = first; n < first + 40; ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (Exists("/tmp/.X" + std::to_string(n) + "-lock") || Exists(socket)) continue;
      const pid_t pid = Spawn(xvfb, n);
      if (pid <= 0) continue;
      if (WaitForSocket(pid, socket)) {
        FPid = pid;
        FDisplay = n;
        const std::string display = ":" + std::to_string(n);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return;
      }
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    FProblem = "no Xvfb display could be started";
  }

  static pid_t Spawn(const std::string& xvfb, int n) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    const std::string display = ":" + std::to_string(n);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    execl(xvfb.c_str(), "Xvfb", display.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
          "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }

  // False when the server gave up (the number was taken after all) or took
  // longer than ten seconds.
  static bool WaitForSocket(pid_t pid, const std::string& socket) {
    for (int i = 0; i < 1000; ++i) {
      if (Exists(socket)) return true;
      if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
      usleep(10'000);
    }
    return false;
  }

  pid_t FPid = -1;
  int FDisplay = -1;
  std::string FProblem;
};

// Each test gets SDL video on the private server and gives it back after.
class TDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TXvfb& server = TXvfb::Instance();
    if (!server.Running()) GTEST_SKIP() << server.Problem();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ChooseSurfacePath();  // as the game does
  }
  void TearDown() override { SDL_Quit(); }

  // Runs a command against the private server; true when it exits 0.
  static bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  // Calls step (which should handle the pending events) until done holds, for
  // at most timeoutMs; the X server answers asynchronously.
  static bool PollUntil(const std::function<void()>& step, const std::function<bool()>& done,
                        int timeoutMs = 3000) {
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(timeoutMs);
    for (;;) {
      step();
      if (done()) return true;
      if (SDL_GetTicks64() > end) return false;
      SDL_Delay(2);
    }
  }
};

}  // namespace halvek::desktop_test
