#include <exception>
#include <memory>
#include <string>

#include "app/entry.h"
#include "app/form.h"
#include "platform/win32/win32_host.h"
#include "platform/win32/win32_splash.h"

namespace halvek {

namespace {

int Play() {
  // With no display at all the splash and the game window would each fail
  // in their own words; one line says what is wrong, as on Linux.
  std::string why;
  if (!DisplayUsable(why)) {
    ReportStartupProblem("halvek: cannot open a window: " + why);
    return 1;
  }

  // ---- splash screen: shown here, before the main window exists ----
  ShowWin32Splash("HALVEK", "0.1.8", 3000);

  TWin32Host host;
  // The form is far too big for the stack.
  auto form = std::make_unique<TForm1>(host);
  if (!host.CreateMainWindow(*form)) {
    ReportStartupProblem("halvek: cannot open the game window");
    return 1;
  }
  host.Show();
  // Escape and the close button both end in WM_DESTROY, which runs
  // FormDestroy, and then WM_QUIT.
  const int code = host.Run();
  host.DestroyMainWindow();
  return code;
}

}  // namespace

int RunGame() {
  // For the program's life: the frame loop's 1 ms sleep and the splash timer.
  const TTimerPeriod timerPeriod;
  try {
    return Play();
  } catch (const std::exception& e) {
    // Frames report their own failures; this is one before the loop ran.
    ReportStartupProblem(std::string("halvek: ") + e.what());
  }
  return 1;
}

}  // namespace halvek
