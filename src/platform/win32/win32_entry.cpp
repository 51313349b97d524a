#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/entry.h"
#include "app/form.h"
#include "halvek_version.h"
#include "platform/win32/win32_host.h"
#include "platform/win32/win32_splash.h"
#include "platform/win32/win32_stop.h"

namespace halvek {

namespace {

// A program started from Explorer has no console: its help and its usage
// come in a box.
bool WriteOut(const std::string& text) {
  return WriteOrShow(text, stdout, STD_OUTPUT_HANDLE, MB_ICONINFORMATION);
}

bool WriteErr(const std::string& text) {
  return WriteOrShow(text, stderr, STD_ERROR_HANDLE, MB_ICONERROR);
}

int Play(const TCommandLine& line) {
  // With no display at all the splash and the game window would each fail
  // in their own words; one line says what is wrong, as on Linux.
  std::string why;
  if (!DisplayUsable(why)) {
    ReportStartupProblem("halvek: cannot open a window: " + why);
    return 1;
  }

  // ---- splash screen: shown here, before the main window exists ----
  // Closed from outside (Alt+F4), it takes the program with it. So does a
  // stop request, whenever it comes before the game window shows.
  if ((!line.NoSplash && !ShowWin32Splash("HALVEK", kVersion, 3000)) || StopRequested()) return 0;

  TWin32Host host;
  // The form is far too big for the stack.
  auto form = std::make_unique<TForm1>(host);
  form->FFrameCap = line.FrameCap;
  if (!host.CreateMainWindow(*form)) {
    ReportStartupProblem("halvek: cannot open the game window");
    return 1;
  }
  if (!StopRequested()) host.Show();
  if (line.Fullscreen) host.ToggleFullscreen();
  // Escape and the close button both end in WM_DESTROY, which runs
  // FormDestroy, and then WM_QUIT.
  const int code = host.Run();
  host.DestroyMainWindow();
  return code;
}

}  // namespace

int RunGame(const TCommandLine& line) {
  // Every DLL loaded from here on comes from System32 only, never from the
  // program's folder or the current one, whoever loads it.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // A closed standard handle needs nothing here: every write asks first
  // whether its handle leads anywhere.
  CatchStopRequests();
  // Before any window: a wrong line must not open one.
  if (const int code = AnswerWithoutGame(line, &WriteOut, &WriteErr); code >= 0) return code;
  // For the program's life: the frame loop's 1 ms sleep and the splash timer.
  const TTimerPeriod timerPeriod;
  try {
    return Play(line);
  } catch (const std::exception& e) {
    // Frames report their own failures; this is one before the loop ran.
    ReportStartupProblem(std::string("halvek: ") + e.what());
  }
  return 1;
}

}  // namespace halvek
