#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/entry.h"
#include "app/form.h"
#include "halvek_version.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_splash.h"
#include "platform/sdl/sdl_stop.h"
#include "platform/sdl/sdl_x11.h"

namespace halvek {

namespace {

// SDL falls back to drivers that open windows nobody can see; without a
// display we would run unseen forever, so those count only when asked for.
bool ShowsNothing(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0;
}

bool InitVideo() {
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr) return SDL_Init(SDL_INIT_VIDEO) == 0;
  std::string tried;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (driver == nullptr || ShowsNothing(driver)) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    tried += tried.empty() ? driver : std::string(", ") + driver;
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  SDL_SetError("no display found (tried %s)", tried.empty() ? "nothing" : tried.c_str());
  return false;
}

// HALVEK_COUNT_PRESENTS=1 makes the game say how many frames it has shown,
// on SIGUSR1 and at exit, for benchmarks of the real program. Off, nothing
// but the host's one counter is touched.
const std::atomic<std::uint64_t>* gPresents = nullptr;

// Only async-signal-safe calls: the digits are written by hand.
void WritePresents(int) {
  if (gPresents == nullptr) return;
  char line[48] = "halvek: presents ";
  std::size_t n = std::strlen(line);
  char digits[24];
  std::size_t d = 0;
  std::uint64_t v = gPresents->load(std::memory_order_relaxed);
  do {
    digits[d++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (d > 0) line[n++] = digits[--d];
  line[n++] = '\n';
  const ssize_t written = write(STDERR_FILENO, line, n);
  (void)written;
}

void CountPresents(const TSdlHost& host) {
  const char* wanted = std::getenv("HALVEK_COUNT_PRESENTS");
  if (wanted == nullptr || *wanted == '\0' || std::strcmp(wanted, "0") == 0) return;
  gPresents = &host.Presents();
  struct sigaction action = {};
  action.sa_handler = &WritePresents;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
}

void StopCountingPresents() {
  if (gPresents == nullptr) return;
  signal(SIGUSR1, SIG_IGN);
  WritePresents(0);
  gPresents = nullptr;
}

int NotEnoughMemory(const char* what) {
  std::fprintf(stderr, "halvek: not enough memory for %s\n", what);
  return 1;
}

bool SdlOutOfMemory() {
  return std::strcmp(SDL_GetError(), "Out of memory") == 0;
}

int CannotOpenWindow() {
  if (SdlOutOfMemory()) return NotEnoughMemory("the game window");
  std::fprintf(stderr, "halvek: cannot open a window: %s\n", SDL_GetError());
  return 1;
}

bool WriteOut(const std::string& text) {
  return WriteWhole(text, stdout);
}

bool WriteErr(const std::string& text) {
  return WriteWhole(text, stderr);
}

int Play(const TCommandLine& line) {
  // ---- splash screen: shown here, before the main window exists ----
  // Closed by the window manager (Alt+F4), it takes the program with it.
  // So does a stop request, whenever it comes before the game window shows.
  if ((!line.NoSplash && !ShowSdlSplash("HALVEK", kVersion, 3000)) || StopRequested()) return 0;

  TSdlHost host;
  if (host.Window() == nullptr) return CannotOpenWindow();
  SetWindowIconFromResource(host.Window());
  // The form is far too big for the stack.
  auto form = std::make_unique<TForm1>(host);
  form->FFrameCap = line.FrameCap;
  host.AttachEvents(form.get());
  form->FormCreate();
  // A window that could never show a picture would stay black.
  std::string why;
  if (!host.CanDraw(why)) {
    form->FormDestroy();
    host.AttachEvents(nullptr);
    if (SdlOutOfMemory()) return NotEnoughMemory("the game window's picture");
    std::fprintf(stderr, "halvek: cannot draw into the game window: %s\n", why.c_str());
    return 1;
  }
  if (!StopRequested()) host.Show();
  if (line.Fullscreen) host.ToggleFullscreen();
  CountPresents(host);
  host.Run();
  StopCountingPresents();
  // Escape, the close button and a stop request end up here alike.
  form->FormDestroy();
  host.AttachEvents(nullptr);
  if (form->FPresentCheck) {
    std::fprintf(stderr, "halvek: %lld presents differed from a whole frame\n",
                 static_cast<long long>(form->FPresentMismatches));
    if (form->FPresentMismatches != 0) return 1;
  }
  return 0;
}

}  // namespace

int RunGame(const TCommandLine& line) {
  OpenClosedStandardStreams();
  CatchStopSignals();
  // Before any window: a wrong line must not open one.
  if (const int code = AnswerWithoutGame(line, &WriteOut, &WriteErr); code >= 0) return code;
  ReportX11ErrorsWithoutExiting();
  PreferNamedX11Screen();
  if (!InitVideo()) return CannotOpenWindow();
  ChooseSurfacePath();
  int code = 1;
  try {
    code = Play(line);
  } catch (const std::bad_alloc&) {
    // Frames report their own failures; this is one before the loop ran.
    code = NotEnoughMemory("the game");
  }
  SDL_Quit();
  return code;
}

}  // namespace halvek
