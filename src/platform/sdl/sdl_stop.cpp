#include "platform/sdl/sdl_stop.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace halvek {

namespace {

std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void RequestStop(int) {
  gStopRequested.store(true, std::memory_order_relaxed);
}

void Catch(int signalNumber) {
  struct sigaction old = {};
  if (sigaction(signalNumber, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = &RequestStop;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: if shutting down hangs, the next signal still ends it.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Catch(SIGTERM);
  Catch(SIGINT);
}

bool StopRequested() {
  return gStopRequested.load(std::memory_order_relaxed);
}

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as the lower ones are open.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

}  // namespace halvek
