#include "platform/sdl/sdl_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "platform/pad_keys.h"
#include "platform/sdl/sdl_stop.h"
#include "platform/sdl/sdl_waveout.h"
#include "platform/sdl/sdl_x11.h"

namespace halvek {

namespace {

constexpr int kInitialWidth = 1024;
constexpr int kInitialHeight = 768;

// Layouts whose pixels are 0x00RRGGBB-compatible words: we draw into them.
bool IsXrgb32(const SDL_Surface* s) {
  return s->format->format == SDL_PIXELFORMAT_RGB888 ||
         s->format->format == SDL_PIXELFORMAT_ARGB8888;
}

bool IsReturnKey(SDL_Scancode sc) {
  return sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
}

// Nothing in the game uses the pointer, but a window resized under it gets
// crossing and motion events for every size, which SDL queues unmerged. A
// storm of resizes filled the queue with them: SDL walked all of it for each
// new size, and once it was full, keys and quit were dropped as well.
bool IsPointerEvent(const SDL_Event& event) {
  return event.type == SDL_MOUSEMOTION ||
         (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_ENTER ||
                                            event.window.event == SDL_WINDOWEVENT_LEAVE));
}

// Called by SDL as it reads each notice from the server. A notice of the
// window's size or place means a flood may be queued behind it: it is
// drained there and then, or SDL goes on reading it, one notice and a few
// round trips at a time, for as long as the flood lasts.
int FilterEvents(void* host, SDL_Event* event) {
  if (IsPointerEvent(*event)) return 0;
  // Only ever asked for to hear of the screen's size; never queued.
  if (event->type == SDL_SYSWMEVENT) {
    if (event->syswm.msg != nullptr && IsX11ScreenResize(*event->syswm.msg))
      static_cast<TSdlHost*>(host)->ScreenResized();
    return 0;
  }
  if (event->type == SDL_WINDOWEVENT) {
    switch (event->window.event) {
      case SDL_WINDOWEVENT_MOVED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_EXPOSED: {
        SDL_Window* window = static_cast<TSdlHost*>(host)->Window();
        if (window != nullptr && event->window.windowID == SDL_GetWindowID(window))
          DrainX11WindowFlood(window);
        break;
      }
      default:
        break;
    }
  }
  return 1;
}

}  // namespace

void ChooseSurfacePath() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // On X11 SDL would back the window surface with a texture of an OpenGL
  // renderer, which without a GPU driver is Mesa's software rasterizer: a
  // dozen threads, a core or more and ~100 MB for a copy that X's shared
  // memory does at a fraction of the cost. A normal-priority hint leaves a
  // user's own SDL_FRAMEBUFFER_ACCELERATION in the environment in charge.
  // Wayland and KMSDRM have no such path in SDL: their window surface is
  // always a renderer's texture, and there a compositor or a DRM device means
  // a real GPU, so SDL's own choice stands.
  if (driver != nullptr && std::strcmp(driver, "x11") == 0)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

TSdlHost::TSdlHost() {
  // No background is ever painted by the system: every pixel comes from a
  // present. Hidden until the game has set it up.
  FWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidth,
                             kInitialHeight,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (FWindow == nullptr) return;
  SetFilterKeepingQueue();
  if (WatchX11ScreenSize(FWindow)) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  UpdateLetterKeys();
  // Without controller support the keyboard still plays; connected devices
  // arrive as added-events from here on.
  FControllersInitialised = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

TSdlHost::~TSdlHost() {
  for (SDL_GameController*& c : FControllers) {
    if (c != nullptr) SDL_GameControllerClose(c);
    c = nullptr;
  }
  if (FControllersInitialised) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (FOwnSurface != nullptr) SDL_FreeSurface(FOwnSurface);
  if (FWindow != nullptr) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_SetEventFilter(FOldFilter, FOldFilterData);
    SDL_DestroyWindow(FWindow);
  }
}

void TSdlHost::SetFilterKeepingQueue() {
  // Setting a filter empties SDL's queue, and with it a quit request that
  // came in before (the splash puts its own back): what is queued is taken
  // out first and goes back in through the filter.
  std::vector<SDL_Event> queued;
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    queued.push_back(event);
  SDL_GetEventFilter(&FOldFilter, &FOldFilterData);
  SDL_SetEventFilter(&FilterEvents, this);
  for (SDL_Event& e : queued)
    if (!IsPointerEvent(e)) SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0);
}

void TSdlHost::Show() {
  if (FWindow == nullptr) return;
  SDL_ShowWindow(FWindow);
  SDL_RaiseWindow(FWindow);
  // The keys that closed the splash may still be down: they count once let
  // go.
  LatchHeldKeys();
}

void TSdlHost::LatchHeldKeys() {
  // SDL learns what is held only some events after the window has the
  // focus, and reads keys pressed elsewhere as up until then (but for the
  // modifiers, Ctrl among them), so on X the server is asked.
  FServerAnswered = X11KeysHeld(FWindow, FServerHeld);
  FServerAsked = true;
  if (!FServerAnswered) SDL_PumpEvents();
  FHeldKeys.LatchHeld([this](int virtualKey) {
    const bool keyboard = FServerAnswered ? FServerHeld[virtualKey] : KeyboardDown(virtualKey);
    return keyboard || ControllerHeld(virtualKey);
  });
}

template <typename F>
void TSdlHost::Guarded(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvek: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "halvek: unknown failure\n");
  }
}

void TSdlHost::Run() {
  while (!FCloseRequested) {
    if (StopRequested()) CloseWindow();
    HandleEvents();
    if (FCloseRequested) break;
    if (FIdleInstalled && FEvents != nullptr) {
      // A frame that fails still asks for the next one.
      bool done = false;
      Guarded([&] { FEvents->AppIdle(done); });
      if (!done) continue;
    }
    SDL_WaitEvent(nullptr);
  }
}

void TSdlHost::HandleEvents() {
  // One pump, then what it brought: SDL_PollEvent would pump again for
  // every event, which in a flood of them keeps the next frame waiting.
  DrainX11WindowFlood(FWindow);
  SDL_PumpEvents();
  FServerAsked = false;
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    HandleEvent(event);
  // A burst of size changes and exposures is one present, at the size the
  // window has at its end: one for each size on the way (a gigabyte at
  // 16000 x 16000) would only hold up the events behind them.
  // A fullscreen window nobody manages is ours to fit to the new screen.
  if (FScreenResized) {
    FScreenResized = false;
    if (IsFullscreen()) PlaceUnmanaged(true);
  }
  const bool resized = FResized, exposed = FExposed;
  FResized = FExposed = false;
  if (FEvents == nullptr) return;
  if (resized) {
    Guarded([&] { FEvents->FormResize(); });
  } else if (exposed) {
    Guarded([&] { FEvents->FormPaint(); });
  }
}

void TSdlHost::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      CloseWindow();
      break;
    case SDL_WINDOWEVENT:
      if (FWindow == nullptr || event.window.windowID != SDL_GetWindowID(FWindow)) break;
      switch (event.window.event) {
        // Every resize, by the user or by us, ends in SIZE_CHANGED (RESIZED
        // is always followed by one), so this is the single resize route.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          FResized = true;
          FLost = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          FExposed = true;
          FLost = true;
          break;
        case SDL_WINDOWEVENT_CLOSE:
          CloseWindow();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Back from another window (closed with Escape or Enter, or a game
          // that quit with Escape): that key is still down.
          LatchHeldKeys();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      if (event.key.repeat != 0) break;
      if (event.key.keysym.scancode == SDL_SCANCODE_F11) {
        ToggleFullscreen();
      } else if (IsReturnKey(event.key.keysym.scancode) && (event.key.keysym.mod & KMOD_ALT)) {
        // That Return belongs to the toggle, not to the game's fire key.
        FHeldKeys.Latch(vk::Return);
        ToggleFullscreen();
      }
      break;
    case SDL_KEYUP:
      if (IsReturnKey(event.key.keysym.scancode)) FHeldKeys.Release(vk::Return);
      break;
    case SDL_KEYMAPCHANGED:
      UpdateLetterKeys();
      break;
    case SDL_CONTROLLERDEVICEADDED:
      OpenController(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      CloseController(event.cdevice.which);
      break;
    default:
      break;
  }
}

void TSdlHost::ToggleFullscreen() {
  if (FWindow == nullptr) return;
  const bool on = !IsFullscreen();
  if (on) {
    SDL_GetWindowPosition(FWindow, &FWindowed.x, &FWindowed.y);
    SDL_GetWindowSize(FWindow, &FWindowed.w, &FWindowed.h);
  }
  // Desktop fullscreen keeps the display mode; SDL brings the window back to
  // its windowed size and place afterwards.
  SDL_SetWindowFullscreen(FWindow, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  PlaceUnmanaged(on);
}

void TSdlHost::PlaceUnmanaged(bool fullscreen) {
  // On X, sizing a fullscreen window is the window manager's work. With none,
  // SDL's request goes unanswered while SDL takes the window for the size it
  // asked for: its surface would be that big and only its corner visible. So
  // we place the window ourselves, on the screen as it is now, and SDL learns
  // its real size from the server.
  if (!IsUnmanagedX11Window(FWindow)) return;
  SDL_Rect where = FWindowed;
  if (fullscreen && !X11CurrentScreenBounds(FWindow, where))
    SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(FWindow), 0), &where);
  PlaceX11Window(FWindow, where);
  // Whether or not SDL reports a size change, the next picture is drawn at
  // the size the window has now: by the end of HandleEvents, as one present
  // with any SIZE_CHANGED the pump brings.
  SDL_PumpEvents();
  FResized = true;
  FLost = true;
}

bool TSdlHost::CanDraw(std::string& why) const {
  if (FWindow != nullptr && SDL_GetWindowSurface(FWindow) != nullptr) return true;
  why = SDL_GetError();
  return false;
}

bool TSdlHost::IsFullscreen() const {
  return FWindow != nullptr && (SDL_GetWindowFlags(FWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

void TSdlHost::SetCaption(const char* caption) {
  if (FWindow != nullptr) SDL_SetWindowTitle(FWindow, caption);
}

void TSdlHost::SetClientSize(int width, int height) {
  if (FWindow == nullptr) return;
  // SDL sizes windows in its own units, which a high-DPI display scales
  // against device pixels.
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(FWindow, &ww, &wh);
  SDL_GetWindowSizeInPixels(FWindow, &pw, &ph);
  if (ww > 0 && pw > 0 && ww != pw) width = static_cast<int>(std::lround(1.0 * width * ww / pw));
  if (wh > 0 && ph > 0 && wh != ph) height = static_cast<int>(std::lround(1.0 * height * wh / ph));
  SDL_SetWindowSize(FWindow, width > 0 ? width : 1, height > 0 ? height : 1);
}

void TSdlHost::CenterOnScreen() {
  if (FWindow == nullptr) return;
  int display = SDL_GetWindowDisplayIndex(FWindow);
  if (display < 0) display = 0;
  SDL_SetWindowPosition(FWindow, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                        SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void TSdlHost::GetClientSize(int& width, int& height) const {
  width = height = 0;
  if (FWindow == nullptr || (SDL_GetWindowFlags(FWindow) & SDL_WINDOW_MINIMIZED)) return;
  SDL_GetWindowSizeInPixels(FWindow, &width, &height);
}

bool TSdlHost::IsFocused() const {
  return FWindow != nullptr && SDL_GetKeyboardFocus() == FWindow;
}

bool TSdlHost::LockScreen(int width, int height, TSurface32& surface) {
  if (FWindow == nullptr || width <= 0 || height <= 0) return false;
  if (FLocked != TLocked::None) PresentScreen(TScreenDamage{});
  // SDL reckons a surface's bytes in an int: past 2 GB (a window of 32767 x
  // 32767 is 4 GB) the count wraps and SDL asks malloc for a negative size.
  // No picture can be drawn that big, so none is.
  if (std::int64_t{width} * height * 4 > std::numeric_limits<int>::max()) return false;
  // Cheap while the surface is valid; after a size change SDL builds a new one.
  SDL_Surface* target = SDL_GetWindowSurface(FWindow);
  if (target == nullptr) return false;
  if (target->w == width && target->h == height && IsXrgb32(target)) {
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    surface.Pixels = static_cast<std::uint32_t*>(target->pixels);
    surface.Width = width;
    surface.Height = height;
    surface.Pitch = target->pitch / 4;
    surface.Kept = !FLost && FShownPath == TLocked::Window && FShownTarget == target &&
                   FShownPixels == target->pixels;
    FLocked = TLocked::Window;
    return true;
  }
  bool kept = FShownPath == TLocked::Own;
  if (FOwnSurface == nullptr || FOwnSurface->w != width || FOwnSurface->h != height) {
    if (FOwnSurface != nullptr) SDL_FreeSurface(FOwnSurface);
    FOwnSurface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (FOwnSurface == nullptr) return false;
    SDL_SetSurfaceBlendMode(FOwnSurface, SDL_BLENDMODE_NONE);
    kept = false;
  }
  surface.Pixels = static_cast<std::uint32_t*>(FOwnSurface->pixels);
  surface.Width = width;
  surface.Height = height;
  surface.Pitch = FOwnSurface->pitch / 4;
  surface.Kept = kept;
  FLocked = TLocked::Own;
  return true;
}

void TSdlHost::PresentScreen(const TScreenDamage& damage) {
  if (FWindow == nullptr || FLocked == TLocked::None) return;
  SDL_Surface* target = SDL_GetWindowSurface(FWindow);
  // The window takes the damaged rectangles only while it still shows the
  // last present, through the same surface.
  const bool whole = damage.Whole || damage.Count > kMaxUpdateRects || FLost ||
                     FShownPath != FLocked || FShownTarget != target;
  const int count = whole ? 0 : damage.Count;
  for (int i = 0; i < count; ++i) {
    const TScreenRect& r = damage.Rects[i];
    FUpdateRects[i] = SDL_Rect{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
  }
  if (FLocked == TLocked::Window) {
    if (target != nullptr && SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  } else if (target != nullptr) {
    if (whole) {
      SDL_BlitSurface(FOwnSurface, nullptr, target, nullptr);
    } else {
      for (int i = 0; i < count; ++i) {
        SDL_Rect to = FUpdateRects[i];
        SDL_BlitSurface(FOwnSurface, &FUpdateRects[i], target, &to);
      }
    }
  }
  FShownPath = FLocked;
  FShownTarget = target;
  FShownPixels = target != nullptr ? target->pixels : nullptr;
  FLocked = TLocked::None;
  // A plain load and store: only this thread writes it, and a signal handler
  // may read it (see sdl_entry.cpp).
  FPresents.store(FPresents.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  // A surface that went stale meanwhile refuses the update; the size change
  // that made it stale brings a resize and a fresh present.
  if (whole) {
    FLost = SDL_UpdateWindowSurface(FWindow) != 0;
  } else if (count > 0) {
    FLost = SDL_UpdateWindowSurfaceRects(FWindow, FUpdateRects, count) != 0;
  }
}

bool TSdlHost::IsKeyDown(int virtualKey) const {
  bool keyboard = false;
  if (FHeldKeys.Latched(virtualKey)) {
    // Until SDL has caught up, only the server can say the key was let go;
    // it is asked once per pass of events, however many keys are latched.
    if (!FServerAsked) {
      FServerAnswered = X11KeysHeld(FWindow, FServerHeld);
      FServerAsked = true;
    }
    keyboard = FServerAnswered ? FServerHeld[virtualKey] : KeyboardDown(virtualKey);
  } else {
    keyboard = KeyboardDown(virtualKey);
  }
  // Controllers count only while the window has the focus.
  return FHeldKeys.Filter(virtualKey, keyboard || (IsFocused() && ControllerHeld(virtualKey)));
}

void TSdlHost::KeepDisplayAwake(bool awake) {
  // SDL keeps the screen saver off from video start-up on; on the title
  // screen, or with the window in the background, it may blank the screen
  // as for any other program.
  if (awake == (SDL_IsScreenSaverEnabled() == SDL_FALSE)) return;
  if (awake) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

bool TSdlHost::KeyboardDown(int virtualKey) const {
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  switch (virtualKey) {
    case vk::Left:
      return keys[SDL_SCANCODE_LEFT];
    case vk::Right:
      return keys[SDL_SCANCODE_RIGHT];
    case vk::Up:
      return keys[SDL_SCANCODE_UP];
    case vk::Down:
      return keys[SDL_SCANCODE_DOWN];
    case vk::Space:
      return keys[SDL_SCANCODE_SPACE];
    case vk::Return:
      return keys[SDL_SCANCODE_RETURN] || keys[SDL_SCANCODE_KP_ENTER];
    case vk::Control:
      return keys[SDL_SCANCODE_LCTRL] || keys[SDL_SCANCODE_RCTRL];
    case vk::Escape:
      return keys[SDL_SCANCODE_ESCAPE];
    case vk::F11:
      return keys[SDL_SCANCODE_F11];
    // Letters follow the layout: the key that carries the letter counts.
    case vk::A:
      return keys[FLetterA];
    case vk::D:
      return keys[FLetterD];
    case vk::W:
      return keys[FLetterW];
    case vk::S:
      return keys[FLetterS];
    default:
      return false;
  }
}

void TSdlHost::UpdateLetterKeys() {
  FLetterA = SDL_GetScancodeFromKey(SDLK_a);
  FLetterD = SDL_GetScancodeFromKey(SDLK_d);
  FLetterW = SDL_GetScancodeFromKey(SDLK_w);
  FLetterS = SDL_GetScancodeFromKey(SDLK_s);
}

void TSdlHost::OpenController(int deviceIndex) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  int freeSlot = -1;
  for (int i = 0; i < kMaxControllers; ++i) {
    SDL_GameController* c = FControllers[i];
    if (c == nullptr) {
      if (freeSlot < 0) freeSlot = i;
    } else if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) {
      return;  // already open
    }
  }
  if (freeSlot < 0) return;
  FControllers[freeSlot] = SDL_GameControllerOpen(deviceIndex);
}

void TSdlHost::CloseController(SDL_JoystickID instance) {
  for (SDL_GameController*& c : FControllers) {
    if (c != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == instance) {
      SDL_GameControllerClose(c);
      c = nullptr;
    }
  }
}

int TSdlHost::ControllerCount() const {
  int n = 0;
  for (SDL_GameController* c : FControllers) n += c != nullptr;
  return n;
}

bool TSdlHost::ControllerHeld(int virtualKey) const {
  if (PadKeyBit(virtualKey) == 0) return false;
  for (SDL_GameController* c : FControllers) {
    if (c == nullptr) continue;
    auto button = [c](SDL_GameControllerButton b) {
      return SDL_GameControllerGetButton(c, b) != 0;
    };
    TPadReading pad;
    pad.Up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    pad.Down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    pad.Left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    pad.Right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    pad.A = button(SDL_CONTROLLER_BUTTON_A);
    pad.Start = button(SDL_CONTROLLER_BUTTON_START);
    pad.Back = button(SDL_CONTROLLER_BUTTON_BACK);
    // SDL's stick y already grows downwards.
    pad.StickX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    pad.StickY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    if (PadHoldsKey(pad, virtualKey)) return true;
  }
  return false;
}

std::int64_t TSdlHost::QueryFrequency() const {
  return static_cast<std::int64_t>(SDL_GetPerformanceFrequency());
}

std::int64_t TSdlHost::QueryCounter() const {
  return static_cast<std::int64_t>(SDL_GetPerformanceCounter());
}

void TSdlHost::SleepMs(int ms) {
  SDL_Delay(ms > 0 ? static_cast<Uint32>(ms) : 0);
}

TWaveOutDevice* TSdlHost::OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                                      void* instance) {
  return OpenSdlWaveOut(format, proc, instance);
}

}  // namespace halvek
