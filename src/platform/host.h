#pragma once
// What the game asks of the operating system: one window with its events and
// client area, key state, a high-resolution clock, a wave-out device, the
// splash window and resources. Backends: sdl/ (the Linux desktop), win32/,
// web/ (the browser), headless/ (tests and tools).
#include <cstddef>
#include <cstdint>

#include "platform/surface.h"
#include "platform/waveout.h"

namespace halvek {

// Virtual-key codes, as the desktop keyboard API numbers them, and named
// as it does (vk::Escape for VK_ESCAPE), not as our constants.
// NOLINTBEGIN(readability-identifier-naming)
namespace vk {
constexpr int Return = 0x0D;
constexpr int Control = 0x11;
constexpr int Escape = 0x1B;
constexpr int Space = 0x20;
constexpr int Left = 0x25;
constexpr int Up = 0x26;
constexpr int Right = 0x27;
constexpr int Down = 0x28;
constexpr int A = 0x41;
constexpr int D = 0x44;
constexpr int S = 0x53;
constexpr int W = 0x57;
constexpr int F11 = 0x7A;
}  // namespace vk
// NOLINTEND(readability-identifier-naming)

// The window's events, as the main window handles them.
class TWindowEvents {
 public:
  virtual ~TWindowEvents() = default;
  virtual void FormCreate() = 0;
  virtual void FormDestroy() = 0;
  virtual void FormResize() = 0;
  virtual void FormPaint() = 0;
  // Answers the erase-background message; 1 means "erased", nothing painted.
  virtual int WMEraseBkgnd() = 0;
  // One idle call; Done = false asks to be called again at once.
  virtual void AppIdle(bool& Done) = 0;
};

class THost {
 public:
  virtual ~THost() = default;

  // Window.
  virtual void SetCaption(const char* caption) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  virtual void CenterOnScreen() = 0;
  virtual void GetClientSize(int& width, int& height) const = 0;
  virtual bool IsFocused() const = 0;
  // Ends the message loop; the window is destroyed on the way out.
  virtual void CloseWindow() = 0;
  virtual void SetIdleHandler(bool installed) = 0;
  // While a game is played in the focused window, nothing else happens on
  // the screen for minutes when a controller plays: the system must not
  // blank it meanwhile. False lets the system's own rules apply again.
  virtual void KeepDisplayAwake(bool awake) { (void)awake; }

  // Presentation: a surface of exactly width × height for the next present,
  // reallocated only when the size changes; PresentScreen shows it in the
  // client area. Only the damaged rectangles need to reach the window: the
  // rest of it already shows what the surface holds there.
  virtual bool LockScreen(int width, int height, TSurface32& surface) = 0;
  virtual void PresentScreen(const TScreenDamage& damage) = 0;

  // Keyboard: true while the key is physically held at the moment of the call.
  virtual bool IsKeyDown(int virtualKey) const = 0;

  // Clock.
  virtual std::int64_t QueryFrequency() const = 0;
  virtual std::int64_t QueryCounter() const = 0;
  virtual void SleepMs(int ms) = 0;

  // Audio: the default output device, or null when it cannot be opened.
  virtual TWaveOutDevice* OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                                      void* instance) = 0;
};

}  // namespace halvek
