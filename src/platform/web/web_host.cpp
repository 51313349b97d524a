/*
 * Runs the game's window inside a browser page: it turns browser events into held keys, sizes the
 * canvas, copies finished frames to it and supplies the clock and the sound device. Keyboard keys
 * and touch controls share one table of held entries, while pads are polled into a separate set of
 * bits; a key reads as down when either source holds it and the latch does not mask it. A frame is
 * a LockScreen, drawing into the returned pixels, then a PresentScreen. The browser's handlers
 * keep a pointer to the host, so it has to stay at one address until its destructor removes them.
 */
#include "platform/web/web_host.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>

#include "platform/pad_keys.h"
#include "platform/web/web_page.h"
#include "platform/web/web_waveout.h"

namespace halvek {

namespace {

constexpr const char* kCanvas = "#canvas";

// Keydown and keyup both arrive here. The result decides the key's fate: true makes the browser
// skip its default action, false leaves it alone.
EM_BOOL OnKey(int eventType, const EmscriptenKeyboardEvent* e, void* data) {
  auto* host = static_cast<TWebHost*>(data);
  return host->KeyEvent(eventType == EMSCRIPTEN_EVENT_KEYDOWN, e->key, e->code);
}

// A key let go while another window has the focus sends no keyup here, so without this it would
// stay held for good.
EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void* data) {
  static_cast<TWebHost*>(data)->ReleaseAllKeys();
  return false;
}

// Acts only on hiding; when the page shows again there is nothing to restore, as keys still down
// must be pressed afresh or repeat.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* data) {
  if (e->hidden) static_cast<TWebHost*>(data)->ReleaseAllKeys();
  return false;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* data) {
  static_cast<TWebHost*>(data)->PageResized();
  return false;
}

bool Is(const char* a, const char* b) {
  return std::strcmp(a, b) == 0;
}

// Each touch control holds its key under a name no keyboard key has.
struct TControlKey {
  const char* Id;
  int VirtualKey;
};
// Indexed by the control number given to ControlEvent, so the order matters. TouchFire and
// TouchPicture both give Space but under separate ids: lifting one finger leaves Space held while
// the other is still down.
constexpr TControlKey kControlKeys[kControlCount] = {
    {"TouchLeft", vk::Left}, {"TouchRight", vk::Right}, {"TouchUp", vk::Up},
    {"TouchDown", vk::Down}, {"TouchFire", vk::Space},  {"TouchPicture", vk::Space},
};

}  // namespace

// A one-byte label is a character, anything longer a key name. A letter outside ASCII takes
// several bytes in UTF-8, so it falls through the name tests and gives 0.
int WebVirtualKey(const char* key) {
  if (key == nullptr || key[0] == '\0') return 0;
  // Letters by their label, in either case (Shift or Caps Lock held).
  if (key[1] == '\0') {
    switch (key[0]) {
      case 'a':
      case 'A':
        return vk::A;
      case 'd':
      case 'D':
        return vk::D;
      case 'w':
      case 'W':
        return vk::W;
      case 's':
      case 'S':
        return vk::S;
      case ' ':
        return vk::Space;
      default:
        return 0;
    }
  }
  // Older browsers name a few keys without the "Arrow" or as "Spacebar".
  if (Is(key, "ArrowLeft") || Is(key, "Left")) return vk::Left;
  if (Is(key, "ArrowRight") || Is(key, "Right")) return vk::Right;
  if (Is(key, "ArrowUp") || Is(key, "Up")) return vk::Up;
  if (Is(key, "ArrowDown") || Is(key, "Down")) return vk::Down;
  if (Is(key, "Spacebar")) return vk::Space;
  if (Is(key, "Enter")) return vk::Return;
  // Not Control: the browser takes Ctrl+W (close the tab), Ctrl+S and
  // Ctrl+D before the page, so a fire key held with W could end the game.
  if (Is(key, "Escape") || Is(key, "Esc")) return vk::Escape;
  return 0;
}

TWebHost::TWebHost() {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, this, true, &OnKey);
  emscripten_set_keyup_callback(window, this, true, &OnKey);
  emscripten_set_blur_callback(window, this, true, &OnBlur);
  emscripten_set_visibilitychange_callback(this, true, &OnVisibility);
  emscripten_set_resize_callback(window, this, false, &OnResize);
  // Gives the canvas its size before the first frame; no events are attached yet, so no FormResize
  // is raised.
  PageResized();
}

TWebHost::~TWebHost() {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, nullptr, true, nullptr);
  emscripten_set_keyup_callback(window, nullptr, true, nullptr);
  emscripten_set_blur_callback(window, nullptr, true, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
  emscripten_set_resize_callback(window, nullptr, false, nullptr);
  std::free(FScreen);
}

bool TWebHost::TakeCloseRequest() {
  const bool requested = FCloseRequested;
  FCloseRequested = false;
  return requested;
}

// Reads the pads' state as of the last PollPads, so poll first: a button pressed since then would
// be missed and act at once.
void TWebHost::LatchHeldKeys() {
  FHeldKeys.LatchHeld([this](int virtualKey) { return Held(virtualKey) || PadHeld(virtualKey); });
}

void TWebHost::ControlEvent(int control, bool down) {
  if (control < 0 || control >= kControlCount) return;
  const TControlKey& c = kControlKeys[control];
  // A release always goes through, even for the picture after it stopped confirming. Otherwise a
  // touch begun on a confirming screen would leave Space held on the next one.
  if (!down) {
    Release(c.Id);
  } else if (control != kControlPicture || FPictureConfirms) {
    Press(c.Id, c.VirtualKey);
  }
}

void TWebHost::PollPads() {
  const bool focused = IsFocused();
  int words[kMaxPads * kPadWords];
  // Without focus no pad is read, so all pad keys come up. Each pad fills kPadWords ints: button
  // bits, then stick X and stick Y. Several pads merge into one set of keys.
  const int n = focused ? halvek_page_read_pads(words, kMaxPads) : 0;
  unsigned keys = 0;
  for (int i = 0; i < n; ++i) {
    const int* w = words + i * kPadWords;
    TPadReading pad;
    pad.Up = (w[0] & kPadUp) != 0;
    pad.Down = (w[0] & kPadDown) != 0;
    pad.Left = (w[0] & kPadLeft) != 0;
    pad.Right = (w[0] & kPadRight) != 0;
    pad.A = (w[0] & kPadA) != 0;
    pad.Start = (w[0] & kPadStart) != 0;
    pad.Back = (w[0] & kPadBack) != 0;
    pad.StickX = w[1];
    pad.StickY = w[2];
    for (const int key : kPadKeys)
      if (PadHoldsKey(pad, key)) keys |= PadKeyBit(key);
  }
  // Must be stored before the latching below, because PadHeld reads it.
  FPadKeys = keys;
  // The page has just got the focus (or the game has just started): what
  // the pads hold now was pressed for something else.
  if (focused && !FPadsFocused) {
    for (const int key : kPadKeys)
      if (PadHeld(key)) FHeldKeys.Latch(key);
  }
  FPadsFocused = focused;
}

void TWebHost::SetKeyDownHook(TKeyDownHook hook, void* data) {
  FKeyDownHook = hook;
  FKeyDownData = data;
}

void TWebHost::CheckFocus() {
  // Pads need no check here: PollPads drops their keys by itself when the focus is gone.
  if (FHeldCount > 0 && !IsFocused()) ReleaseAllKeys();
}

bool TWebHost::KeyEvent(bool down, const char* key, const char* code) {
  // Some virtual keyboards send no physical key; the label stands in.
  const char* id = code != nullptr && code[0] != '\0' ? code : key;
  int held = -1;
  for (int i = 0; i < FHeldCount; ++i)
    if (std::strncmp(FHeld[i].Code, id, sizeof FHeld[i].Code) == 0) held = i;
  // A keyup is matched by physical key first, whatever its label is now. A game key that was not
  // in the table still counts as ours.
  if (!down) return Release(id) || WebVirtualKey(key) != 0;
  // A repeat keeps the virtual key recorded at the first press, even if the label has changed
  // since.
  const int virtualKey = held >= 0 ? FHeld[held].VirtualKey : WebVirtualKey(key);
  if (virtualKey == 0) return false;
  // A repeat counts too: the key was held when the page got the focus.
  if (held < 0) Press(id, virtualKey);
  // Touch controls go straight to Press, so they never reach this hook.
  if (FKeyDownHook != nullptr) FKeyDownHook(FKeyDownData, virtualKey);
  // Ours: no scrolling on the arrows and Space, no browser action on Escape.
  return true;
}

void TWebHost::Press(const char* id, int virtualKey) {
  for (int i = 0; i < FHeldCount; ++i)
    if (std::strncmp(FHeld[i].Code, id, sizeof FHeld[i].Code) == 0) return;
  // With the table full the press is dropped; its later release then finds no entry and changes
  // nothing.
  if (FHeldCount == kMaxHeld) return;
  THeldKey& k = FHeld[FHeldCount++];
  std::strncpy(k.Code, id, sizeof k.Code - 1);
  k.Code[sizeof k.Code - 1] = '\0';
  k.VirtualKey = virtualKey;
}

bool TWebHost::Release(const char* id) {
  for (int i = 0; i < FHeldCount; ++i) {
    if (std::strncmp(FHeld[i].Code, id, sizeof FHeld[i].Code) != 0) continue;
    const int virtualKey = FHeld[i].VirtualKey;
    // The last entry fills the gap, so order is not kept: releasing entry 0 of 3 moves entry 2 to
    // 0 and leaves 2. The virtual key is copied out first because this overwrites it.
    FHeld[i] = FHeld[--FHeldCount];
    // The latch lifts only when no source holds the key any more: letting go of Space on the
    // keyboard must not unmask a Space still held by touch or a pad.
    if (!Held(virtualKey) && !PadHeld(virtualKey)) FHeldKeys.Release(virtualKey);
    return true;
  }
  return false;
}

void TWebHost::ReleaseAllKeys() {
  FHeldCount = 0;
  FHeldKeys = TKeyLatch();
  FPadKeys = 0;
  // Makes the next focused PollPads treat held buttons as old presses and latch them, even if the
  // focus left and came back between two polls.
  FPadsFocused = false;
}

void TWebHost::CanvasSize(double cssWidth, double cssHeight, double ratio, int& width,
                          int& height) {
  double w = cssWidth * ratio, h = cssHeight * ratio;
  if (w * h > kMaxCanvasPixels) {
    // Both sides shrink by f, so the area shrinks by f squared, hence the root. A 3840 x 2160 page
    // at ratio 2 wants 7680 x 4320, four times the limit: f is 0.5 and the canvas 3840 x 2160.
    const double f = std::sqrt(kMaxCanvasPixels / (w * h));
    w *= f;
    h *= f;
  }
  width = static_cast<int>(std::lround(w));
  height = static_cast<int>(std::lround(h));
}

void TWebHost::PageResized() {
  double cssWidth = 0, cssHeight = 0;
  if (emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight) != EMSCRIPTEN_RESULT_SUCCESS)
    return;
  // Device pixels, as a DPI-aware desktop window has them.
  int width = 0, height = 0;
  CanvasSize(cssWidth, cssHeight, emscripten_get_device_pixel_ratio(), width, height);
  // This runs every frame, and setting even the same size would wipe the canvas.
  if (width == FClientWidth && height == FClientHeight) return;
  // Stored before FormResize is raised, so a handler asking GetClientSize gets the new size.
  FClientWidth = width;
  FClientHeight = height;
  // Sizing a canvas clears it; the resize event presents at once.
  emscripten_set_canvas_element_size(kCanvas, width, height);
  if (FEvents != nullptr) FEvents->FormResize();
}

void TWebHost::SetCaption(const char* caption) {
  halvek_page_set_title(caption);
}

void TWebHost::GetClientSize(int& width, int& height) const {
  width = FClientWidth;
  height = FClientHeight;
}

bool TWebHost::IsFocused() const {
  return halvek_page_focused() != 0;
}

bool TWebHost::LockScreen(int width, int height, TSurface32& surface) {
  if (width <= 0 || height <= 0) return false;
  if (width != FScreenWidth || height != FScreenHeight) {
    // The old image goes first, so the fixed heap need not hold both. Zeroed sizes keep the state
    // consistent if the allocation fails, and the next call tries again.
    std::free(FScreen);
    FScreen = nullptr;
    FScreenWidth = FScreenHeight = 0;
    // The heap does not grow: a canvas too big for it shows its last frame.
    void* pixels = std::malloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                               sizeof(std::uint32_t));
    if (pixels == nullptr) return false;
    FScreen = static_cast<std::uint32_t*>(pixels);
    FScreenWidth = width;
    FScreenHeight = height;
    // Fresh memory holds no picture, so the caller has to draw all of it.
    FKept = false;
  }
  surface.Pixels = FScreen;
  surface.Width = width;
  surface.Height = height;
  surface.Pitch = width;
  surface.Kept = FKept;
  FLocked = true;
  return true;
}

namespace {

// 0x00RRGGBB words into the canvas's R, G, B, A bytes, opaque, and back.
void ToCanvasBytes(std::uint32_t* p, int pitch, const TScreenRect& r) {
  for (int y = r.Top; y < r.Bottom; ++y) {
    std::uint32_t* row = p + static_cast<std::size_t>(y) * pitch;
    for (int x = r.Left; x < r.Right; ++x) {
      const std::uint32_t v = row[x];
      // WebAssembly is little-endian, so red belongs in the low byte: 0x00112233 becomes
      // 0xFF332211, stored as 11 22 33 FF.
      row[x] = 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    }
  }
}

void FromCanvasBytes(std::uint32_t* p, int pitch, const TScreenRect& r) {
  for (int y = r.Top; y < r.Bottom; ++y) {
    std::uint32_t* row = p + static_cast<std::size_t>(y) * pitch;
    for (int x = r.Left; x < r.Right; ++x) {
      const std::uint32_t v = row[x];
      // The same swap of red and blue, with the alpha dropped: 0xFF332211 is 0x00112233 again.
      row[x] = ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    }
  }
}

}  // namespace

// Rectangles must lie inside the image, since nothing clips them, and must not overlap: a pixel
// converted twice would have red and blue swapped back before the page reads it.
void TWebHost::PresentScreen(const TScreenDamage& damage) {
  if (!FLocked) return;
  FLocked = false;
  FKept = true;
  const TScreenRect all{0, 0, FScreenWidth, FScreenHeight};
  // FPageRects has room for kMaxPageRects; a longer list is presented as one whole image.
  const bool whole = damage.Whole || damage.Count > kMaxPageRects;
  const TScreenRect* rects = whole ? &all : damage.Rects;
  const int count = whole ? 1 : damage.Count;
  // The page takes canvas bytes; the game's next frame draws over words
  // again, so the image goes back to them once the canvas has its copy.
  for (int i = 0; i < count; ++i) {
    const TScreenRect& r = rects[i];
    ToCanvasBytes(FScreen, FScreenWidth, r);
    FPageRects[4 * i] = r.Left;
    FPageRects[4 * i + 1] = r.Top;
    // Edges become sizes: Left 10 and Right 30 give a width of 20.
    FPageRects[4 * i + 2] = r.Right - r.Left;
    FPageRects[4 * i + 3] = r.Bottom - r.Top;
  }
  // A count of -1 stands for the whole image, which keeps it apart from 0, a frame that changed
  // nothing.
  halvek_page_present(FScreen, FScreenWidth, FScreenHeight, FPageRects, whole ? -1 : count);
  for (int i = 0; i < count; ++i) FromCanvasBytes(FScreen, FScreenWidth, rects[i]);
}

bool TWebHost::Held(int virtualKey) const {
  for (int i = 0; i < FHeldCount; ++i)
    if (FHeld[i].VirtualKey == virtualKey) return true;
  return false;
}

bool TWebHost::PadHeld(int virtualKey) const {
  return (FPadKeys & PadKeyBit(virtualKey)) != 0;
}

void TWebHost::KeepDisplayAwake(bool awake) {
  // The page hears only of changes; as FAwake starts false, a first call with false does nothing.
  if (awake == FAwake) return;
  FAwake = awake;
  halvek_page_keep_awake(awake ? 1 : 0);
}

bool TWebHost::IsKeyDown(int virtualKey) const {
  return FHeldKeys.Filter(virtualKey, Held(virtualKey) || PadHeld(virtualKey));
}

std::int64_t TWebHost::QueryCounter() const {
  // Milliseconds to the microsecond ticks QueryFrequency promises: 16.667 ms gives 16667.
  return static_cast<std::int64_t>(std::llround(emscripten_get_now() * 1000.0));
}

TWaveOutDevice* TWebHost::OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                                      void* instance) {
  return OpenWebWaveOut(format, proc, instance);
}

}  // namespace halvek
