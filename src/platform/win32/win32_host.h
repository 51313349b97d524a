#pragma once
// The Windows host: one top-level window whose messages reach the game's
// window events, a PeekMessage loop that runs a frame whenever the queue is
// empty, GetAsyncKeyState, the performance counter, a 32-bit DIB section as
// the client-area image and waveOut for the sound.
#include <windows.h>

#include <cstdint>

#include "platform/host.h"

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
  void Show(int showCommand = SW_SHOWNORMAL);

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

  // What tests read: the screen surface as last presented, and how many
  // block copies reached the window.
  const std::uint32_t* ScreenBits() const { return FBits; }
  int ScreenWidth() const { return FDibWidth; }
  int ScreenHeight() const { return FDibHeight; }
  int PresentCount() const { return FPresentCount; }
  int ScreenAllocations() const { return FScreenAllocations; }
  bool IdleInstalled() const { return FIdleInstalled; }

  // THost.
  void SetCaption(const char* caption) override;
  void SetClientSize(int width, int height) override;
  void CenterOnScreen() override;
  void GetClientSize(int& width, int& height) const override;
  bool IsFocused() const override;
  // Posts WM_CLOSE: the window goes the same way as with its close button,
  // once the current frame has finished.
  void CloseWindow() override;
  void SetIdleHandler(bool installed) override { FIdleInstalled = installed; }
  bool LockScreen(int width, int height, TSurface32& surface) override;
  void PresentScreen() override;
  bool IsKeyDown(int virtualKey) const override;
  std::int64_t QueryFrequency() const override;
  std::int64_t QueryCounter() const override;
  void SleepMs(int ms) override;
  TWaveOutDevice* OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                              void* instance) override;

  static constexpr const wchar_t* kWindowClass = L"HalvekMainWindow";

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void FreeScreen();

  HINSTANCE FInstance;
  HWND FWindow = nullptr;
  TWindowEvents* FEvents = nullptr;
  bool FIdleInstalled = false;
  bool FClosePosted = false;
  bool FQuitReceived = false;
  int FExitCode = 0;

  // The screen surface: a top-down 32-bit DIB selected into a memory DC.
  HDC FMemoryDC = nullptr;
  HBITMAP FDib = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  std::uint32_t* FBits = nullptr;
  int FDibWidth = 0;
  int FDibHeight = 0;
  bool FLocked = false;
  int FPresentCount = 0;
  int FScreenAllocations = 0;
};

// One line about a failure the program gets over, on stderr and to the
// debugger (a windowed program often has no stderr).
void ReportWin32Problem(const char* what);

}  // namespace halvek
