#pragma once
// The desktop tests run on a private X server that ctest starts for the test
// binary (tests/e2e/with_xvfb.sh); DISPLAY points at it. SDL audio is the
// dummy driver, so no test needs a sound card.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_x11.h"

namespace halvek::desktop_test {

// Each test gets SDL video on the X server and gives it back after.
class TDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
      GTEST_SKIP() << "no X display (ctest runs these under tests/e2e/with_xvfb.sh)";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // As the game does.
    ReportX11ErrorsWithoutExiting();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ChooseSurfacePath();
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
