#pragma once
// The browser host: the page's canvas is the window, sized to its place on
// the page in device pixels; keys come from the page's keydown and keyup
// events, its touch controls and its game pads, and count only while the
// page is visible and has the focus; the clock is performance.now(); the
// sound goes out through Web Audio (web_waveout). The browser runs the
// frames (web_entry), so there is no message loop here.
#include <cstdint>
#include <cstdlib>

#include "platform/host.h"
#include "platform/key_latch.h"

namespace halvek {

// The virtual key of a browser key event: KeyboardEvent.key for the label
// (A, D, W and S wherever the layout puts them), 0 for keys the game does
// not use, whose default actions the page keeps.
int WebVirtualKey(const char* key);

class TWebHost final : public THost {
 public:
  // Installs the page's key, focus and resize handlers.
  TWebHost();
  ~TWebHost() override;
  TWebHost(const TWebHost&) = delete;
  TWebHost& operator=(const TWebHost&) = delete;

  // The window whose events the host raises; null detaches.
  void AttachEvents(TWindowEvents* events) { FEvents = events; }
  // Whether CloseWindow was called since the last time this was asked.
  bool TakeCloseRequest();
  // Every key held now, on the keyboard, the touch controls or a pad, counts
  // as up until it is released: the press that closed the splash (or the
  // Escape that started the game over) must not act in the game that follows.
  void LatchHeldKeys();
  // A touch control (a THalvekControl) pressed or let go: held as its key
  // would be, so focus loss and the latch treat it as a key.
  void ControlEvent(int control, bool down);
  // Whether a touch on the picture confirms now: the screen asks for Enter
  // or Space.
  void SetPictureConfirms(bool confirms) { FPictureConfirms = confirms; }
  // Reads the game pads; once a frame, before the game polls the keys. A
  // button already held when the page gets the focus counts once released.
  void PollPads();
  // Every key-down event of a key the game knows, repeats included, goes
  // here too (the splash closes on some).
  using TKeyDownHook = void (*)(void* data, int virtualKey);
  void SetKeyDownHook(TKeyDownHook hook, void* data);
  // Releases every key once the page has lost the focus; the frame loop
  // calls it before each frame, in case the browser said nothing.
  void CheckFocus();

  // Browser events, from the handlers this host installs.
  // Whether the key is the game's; its default action is then suppressed.
  bool KeyEvent(bool down, const char* key, const char* code);
  void ReleaseAllKeys();
  // Sizes the canvas to its place on the page in device pixels (at most
  // kMaxCanvasPixels); a change raises the window's resize event, which
  // presents at once.
  void PageResized();

  // THost.
  void SetCaption(const char* caption) override;
  // A page cannot size or place the browser's window: the canvas is the page.
  void SetClientSize(int, int) override {}
  void CenterOnScreen() override {}
  void GetClientSize(int& width, int& height) const override;
  bool IsFocused() const override;
  void CloseWindow() override { FCloseRequested = true; }
  void SetIdleHandler(bool installed) override { FIdleInstalled = installed; }
  bool LockScreen(int width, int height, TSurface32& surface) override;
  void PresentScreen(const TScreenDamage& damage) override;
  bool IsKeyDown(int virtualKey) const override;
  // The page keeps the screen on while a game is played with touch or a
  // pad, which no key press keeps awake.
  void KeepDisplayAwake(bool awake) override;
  std::int64_t QueryFrequency() const override { return kTicksPerSecond; }
  std::int64_t QueryCounter() const override;
  // The browser paces the frames.
  void SleepMs(int) override {}
  TWaveOutDevice* OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                              void* instance) override;

  bool IdleInstalled() const { return FIdleInstalled; }

  // performance.now() is in milliseconds with microseconds in its fraction.
  static constexpr std::int64_t kTicksPerSecond = 1'000'000;
  // A 4K screen's worth: a larger page (8K, or 4K at twice the density) gets
  // a canvas of this many pixels that the browser scales up, so the image
  // stays well inside the fixed heap.
  static constexpr double kMaxCanvasPixels = 3840.0 * 2160.0;
  // Device pixels for a canvas shown cssWidth x cssHeight at ratio.
  static void CanvasSize(double cssWidth, double cssHeight, double ratio, int& width, int& height);

 private:
  // Held keys by the physical key that went down, so a key comes up as the
  // virtual key it went down as, whatever its label says by then.
  struct THeldKey {
    char Code[32];
    int VirtualKey;
  };
  static constexpr int kMaxHeld = 24;
  static constexpr int kMaxPads = 4;
  bool Held(int virtualKey) const;
  bool PadHeld(int virtualKey) const;
  // The held-key table, by the physical key or control that went down.
  void Press(const char* id, int virtualKey);
  // False when id was not held.
  bool Release(const char* id);

  TWindowEvents* FEvents = nullptr;
  bool FCloseRequested = false;
  bool FIdleInstalled = false;
  mutable TKeyLatch FHeldKeys;
  TKeyDownHook FKeyDownHook = nullptr;
  void* FKeyDownData = nullptr;
  THeldKey FHeld[kMaxHeld] = {};
  int FHeldCount = 0;
  bool FPictureConfirms = false;
  // The pads' keys as PadKeyBit bits (Back is Escape).
  unsigned FPadKeys = 0;
  bool FPadsFocused = false;
  bool FAwake = false;
  int FClientWidth = 0;
  int FClientHeight = 0;
  // Our image of the canvas, 0x00RRGGBB while the game draws into it and
  // R, G, B, A bytes once presented.
  std::uint32_t* FScreen = nullptr;
  int FScreenWidth = 0;
  int FScreenHeight = 0;
  bool FLocked = false;
  // The image holds what the last present left in it.
  bool FKept = false;
  // The damaged rectangles as the page takes them: left, top, width, height.
  static constexpr int kMaxPageRects = 64;
  int FPageRects[kMaxPageRects * 4] = {};
};

}  // namespace halvek
