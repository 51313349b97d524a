#pragma once
// The Windows host: one top-level window whose messages reach the game's
// window events, a PeekMessage loop that runs a frame whenever the queue is
// empty, GetAsyncKeyState, the performance counter, a 32-bit DIB section as
// the client-area image and waveOut for the sound.
#include <windows.h>

#include <cstdint>

#include "platform/host.h"
#include "platform/key_latch.h"
#include "platform/win32/win32_xinput.h"

namespace halvek {

class TWin32Host : public THost {
 public:
  explicit TWin32Host(HINSTANCE instance = GetModuleHandleW(nullptr));
  ~TWin32Host() override;
  TWin32Host(const TWin32Host&) = delete;
  TWin32Host& operator=(const TWin32Host&) = delete;

  // Creates the main window, hidden; its WM_CREATE runs events.FormCreate().
  // False when the window cannot be created (GetLastError says why).
  bool CreateMainWindow(TWindowEvents& events);
  HWND Window() const { return FWindow; }
  // Shows the window in the foreground with the keyboard; keys held at this
  // moment count only once they have been released, as at every later
  // return of the focus.
  void Show(int showCommand = SW_SHOWNORMAL);

  // Borderless on the whole monitor that holds the window, and back to the
  // style and place it had; F11 and Alt+Enter do it.
  void ToggleFullscreen();
  bool IsFullscreen() const { return FFullscreen; }

  // The message loop: every pending message, then one idle call while the
  // idle handler is installed, until WM_QUIT; returns its exit code.
  int Run();
  // Handles the messages that are pending now (no idle call); false once
  // WM_QUIT has arrived. Tests drive the window with it.
  bool PumpMessages();
  bool QuitReceived() const { return FQuitReceived; }
  int ExitCode() const { return FExitCode; }
  // Destroys the main window if it still exists (WM_DESTROY runs
  // FormDestroy) and forgets the events.
  void DestroyMainWindow();

  // What tests read: the screen surface as last presented, how many
  // presents reached the window, and the pixels they copied in all.
  const std::uint32_t* ScreenBits() const { return FBits; }
  int ScreenWidth() const { return FDibWidth; }
  int ScreenHeight() const { return FDibHeight; }
  int PresentCount() const { return FPresentCount; }
  long long PixelsPresented() const { return FPixelsPresented; }
  int ScreenAllocations() const { return FScreenAllocations; }
  bool IdleInstalled() const { return FIdleInstalled; }

  // THost.
  void SetCaption(const char* caption) override;
  void SetClientSize(int width, int height) override;
  void GetClientSize(int& width, int& height) const override;
  bool IsFocused() const override;
  // Centred in the work area of the window's monitor. A window too big for
  // it first shrinks to fit, keeping the shape SetClientSize asked for, so
  // that neither the title bar nor the playfield ends up off the screen or
  // under the task bar, and no bars show inside the client area.
  void CenterOnScreen() override;
  // Posts WM_CLOSE: the window goes the same way as with its close button,
  // once the current frame has finished.
  void CloseWindow() override;
  void SetIdleHandler(bool installed) override { FIdleInstalled = installed; }
  bool LockScreen(int width, int height, TSurface32& surface) override;
  void PresentScreen(const TScreenDamage& damage) override;
  bool IsKeyDown(int virtualKey) const override;
  // The game controllers behind IsKeyDown; tests put a fake XInput here.
  TXInputPads& Pads() { return FPads; }
  // SetThreadExecutionState: the display stays on while the game says so.
  void KeepDisplayAwake(bool awake) override;
  // The system call behind KeepDisplayAwake; tests count the calls instead.
  using TExecutionStateCall = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
  void SetExecutionStateCall(TExecutionStateCall call) { FSetExecutionState = call; }
  std::int64_t QueryFrequency() const override;
  std::int64_t QueryCounter() const override;
  void SleepMs(int ms) override;
  TWaveOutDevice* OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                              void* instance) override;

  static constexpr const wchar_t* kWindowClass = L"HalvekMainWindow";

 protected:
  // The key as the system has it at this moment (GetAsyncKeyState), before
  // the latch; tests answer for the keyboard here.
  virtual bool KeyHeldNow(int virtualKey) const;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void FreeScreen();
  void TakeForeground();
  // Whatever is held now, on the keyboard or a controller, was pressed for
  // another window: it counts once it has been let go.
  void LatchHeldKeys();
  // Covers the monitor that holds the window, as it is now.
  bool FillMonitor();

  HINSTANCE FInstance;
  HWND FWindow = nullptr;
  TWindowEvents* FEvents = nullptr;
  bool FIdleInstalled = false;
  bool FClosePosted = false;
  bool FQuitReceived = false;
  int FExitCode = 0;
  // Readings release keys, and they are const to the game.
  mutable TKeyLatch FHeldKeys;
  // Read by IsKeyDown, once a frame.
  mutable TXInputPads FPads;
  TExecutionStateCall FSetExecutionState = &SetThreadExecutionState;
  bool FDisplayKeptAwake = false;
  // What SetClientSize asked for: placement keeps its shape, whatever size
  // the system allowed the window meanwhile.
  int FClientWidth = 1024;
  int FClientHeight = 768;

  bool FFullscreen = false;
  LONG_PTR FWindowedStyle = 0;
  WINDOWPLACEMENT FWindowedPlacement{};

  // The screen surface: a top-down 32-bit DIB selected into a memory DC.
  HDC FMemoryDC = nullptr;
  HBITMAP FDib = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  std::uint32_t* FBits = nullptr;
  int FDibWidth = 0;
  int FDibHeight = 0;
  bool FLocked = false;
  // The DIB holds what the last present left in it.
  bool FKept = false;
  int FPresentCount = 0;
  long long FPixelsPresented = 0;
  int FScreenAllocations = 0;
};

// One line about a failure the program gets over, on stderr and to the
// debugger (a windowed program often has no stderr).
void ReportWin32Problem(const char* what);

// Where a window goes in a work area: centred, its client area shrunk to fit
// (shape kept) when the frame would not fit, and never with its top-left
// corner outside. frameWidth and frameHeight are what the frame adds to the
// client area. The result is the frame's rectangle.
RECT PlaceInWorkArea(int clientWidth, int clientHeight, int frameWidth, int frameHeight,
                     const RECT& work);

// Sleep(1) lasts a tick of the system timer, 15.6 ms unless a program asks
// for finer, which held the game near 64 frames per second with uneven
// steps. Holds the timer at 1 ms while it lives.
class TTimerPeriod {
 public:
  // timeBeginPeriod and timeEndPeriod; tests count the calls instead.
  using TPeriodCall = UINT(WINAPI*)(UINT);
  TTimerPeriod();
  TTimerPeriod(TPeriodCall begin, TPeriodCall end);
  ~TTimerPeriod();
  TTimerPeriod(const TTimerPeriod&) = delete;
  TTimerPeriod& operator=(const TTimerPeriod&) = delete;
  bool Raised() const { return FRaised; }

 private:
  TPeriodCall FEnd;
  bool FRaised;
};

}  // namespace halvek
