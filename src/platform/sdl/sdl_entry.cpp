#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/entry.h"
#include "app/form.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_splash.h"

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

int CannotOpenWindow() {
  std::fprintf(stderr, "halvek: cannot open a window: %s\n", SDL_GetError());
  return 1;
}

}  // namespace

int RunGame() {
  if (!InitVideo()) return CannotOpenWindow();
  ChooseSurfacePath();

  // ---- splash screen: shown here, before the main window exists ----
  ShowSdlSplash("HALVEK", "0.1.8", 3000);

  {
    TSdlHost host;
    if (host.Window() == nullptr) {
      const int code = CannotOpenWindow();
      SDL_Quit();
      return code;
    }
    SetWindowIconFromResource(host.Window());
    // The form is far too big for the stack.
    auto form = std::make_unique<TForm1>(host);
    host.AttachEvents(form.get());
    form->FormCreate();
    host.Show();
    host.Run();
    // Escape and the close button end up here alike.
    form->FormDestroy();
    host.AttachEvents(nullptr);
  }
  SDL_Quit();
  return 0;
}

}  // namespace halvek
