#include "platform/win32/win32_stop.h"

#include <windows.h>

#include <atomic>

namespace halvek {

namespace {

std::atomic<bool> gStopRequested{false};
DWORD gMainThread = 0;

// Runs on a thread of the system's.
BOOL WINAPI StopOnConsoleEvent(DWORD event) {
  gStopRequested.store(true, std::memory_order_relaxed);
  // Wakes a main thread that waits for messages.
  PostThreadMessageW(gMainThread, WM_NULL, 0, 0);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Returning lets the system end the process at once; waiting here lets
    // the main thread shut the game down and exit with 0 first, within the
    // few seconds the system gives.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void CatchStopRequests() {
  gMainThread = GetCurrentThreadId();
  SetConsoleCtrlHandler(&StopOnConsoleEvent, TRUE);
}

bool StopRequested() {
  return gStopRequested.load(std::memory_order_relaxed);
}

}  // namespace halvek
