#pragma once
// The desktop host: one SDL2 window whose surface is the client-area image,
// the keyboard and game controllers read as held/not held, SDL's
// high-resolution clock, and SDL audio through the wave-out adapter.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/key_latch.h"

namespace halvek {

// Picks how window surfaces reach the screen; call after SDL video is up and
// before the first window exists (the splash's included).
void ChooseSurfacePath();

class TSdlHost final : public THost {
 public:
  // Creates the main window, hidden, 1024 x 768 and centred; SDL video must be
  // initialised. On failure Window() is null and SDL_GetError() says why.
  TSdlHost();
  ~TSdlHost() override;
  TSdlHost(const TSdlHost&) = delete;
  TSdlHost& operator=(const TSdlHost&) = delete;

  SDL_Window* Window() const { return FWindow; }
  // The window whose events the host raises; null detaches.
  void AttachEvents(TWindowEvents* events) { FEvents = events; }
  void Show();

  // The message loop: every pending event, then one idle call when the idle
  // handler is installed, until CloseWindow.
  void Run();
  // Handles the events that are pending now, then presents once if any of
  // them resized or exposed the window; tests drive the host with it.
  void HandleEvents();
  void HandleEvent(const SDL_Event& event);
  bool CloseRequested() const { return FCloseRequested; }

  // Frames shown so far; lock-free, so a signal handler may read it.
  const std::atomic<std::uint64_t>& Presents() const { return FPresents; }

  // Whether the window's picture can be had at its present size; why not,
  // in SDL's words, when it cannot.
  bool CanDraw(std::string& why) const;

  void ToggleFullscreen();
  bool IsFullscreen() const;
  // The X server says a screen changed size; acted on in HandleEvents.
  void ScreenResized() { FScreenResized = true; }
  int ControllerCount() const;

  // THost.
  void SetCaption(const char* caption) override;
  void SetClientSize(int width, int height) override;
  void CenterOnScreen() override;
  void GetClientSize(int& width, int& height) const override;
  bool IsFocused() const override;
  void CloseWindow() override { FCloseRequested = true; }
  void SetIdleHandler(bool installed) override { FIdleInstalled = installed; }
  // SDL's screen-saver switch.
  void KeepDisplayAwake(bool awake) override;
  bool LockScreen(int width, int height, TSurface32& surface) override;
  void PresentScreen(const TScreenDamage& damage) override;
  bool IsKeyDown(int virtualKey) const override;
  std::int64_t QueryFrequency() const override;
  std::int64_t QueryCounter() const override;
  void SleepMs(int ms) override;
  TWaveOutDevice* OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                              void* instance) override;

  static constexpr int kMaxControllers = 8;

 private:
  // The keyboard and the controllers as they are, before the latch; the
  // controllers whether or not the window has the focus.
  bool KeyboardDown(int virtualKey) const;
  // Whatever is held now was pressed for another window: it counts once it
  // has been let go.
  void LatchHeldKeys();
  void UpdateLetterKeys();
  void SetFilterKeepingQueue();
  // Without a window manager: fills the window's screen, or puts the window
  // back where it was.
  void PlaceUnmanaged(bool fullscreen);
  void OpenController(int deviceIndex);
  void CloseController(SDL_JoystickID instance);
  bool ControllerHeld(int virtualKey) const;
  // Calls into the game, reporting a failure instead of ending the loop.
  template <typename F>
  void Guarded(F&& call);

  SDL_Window* FWindow = nullptr;
  TWindowEvents* FEvents = nullptr;
  bool FCloseRequested = false;
  bool FIdleInstalled = false;
  bool FControllersInitialised = false;
  // Seen by HandleEvent, handled once at the end of HandleEvents.
  bool FResized = false;
  bool FExposed = false;
  bool FScreenResized = false;

  // Our own 32-bit image, for window surfaces of any other layout or size.
  SDL_Surface* FOwnSurface = nullptr;
  enum class TLocked { None, Window, Own } FLocked = TLocked::None;
  // What the last present went through: a surface that is still the same
  // holds its pixels, and the window shows them unless it was resized or
  // uncovered since (Lost).
  TLocked FShownPath = TLocked::None;
  SDL_Surface* FShownTarget = nullptr;
  void* FShownPixels = nullptr;
  bool FLost = true;
  static constexpr int kMaxUpdateRects = 64;
  SDL_Rect FUpdateRects[kMaxUpdateRects] = {};

  // Scancodes of the keys that carry A, D, W and S in the current layout.
  SDL_Scancode FLetterA = SDL_SCANCODE_A, FLetterD = SDL_SCANCODE_D;
  SDL_Scancode FLetterW = SDL_SCANCODE_W, FLetterS = SDL_SCANCODE_S;
  // Keys already held when the window was shown or got the focus back, and
  // the Return of an Alt+Return; readings write it.
  mutable TKeyLatch FHeldKeys;
  // What the X server last said is held, good until the next HandleEvents.
  mutable bool FServerHeld[TKeyLatch::kKeys] = {};
  mutable bool FServerAsked = false;
  mutable bool FServerAnswered = false;

  // Where the window was before going fullscreen, for putting it back when
  // no window manager does.
  SDL_Rect FWindowed = {0, 0, 0, 0};
  SDL_EventFilter FOldFilter = nullptr;
  void* FOldFilterData = nullptr;

  SDL_GameController* FControllers[kMaxControllers] = {};
  std::atomic<std::uint64_t> FPresents{0};
};

}  // namespace halvek
