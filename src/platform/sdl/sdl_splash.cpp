/*
 * Shows the splash form in an SDL window and supplies the services its host must offer: built-in
 * resources, file reads, PNG decoding and a clock. ShowSdlSplash passes a TSdlSplashHost to
 * ShowSplash; ShowModal composes the picture and title once into a surface, and its event loop
 * afterwards only copies that surface to the window. The loop runs until the form's ModalResult
 * leaves mrNone, whether through a key, a click, the timer, a close or a stop signal. Bitmap rows
 * hold three bytes a pixel, blue first, and are widened to 32 bits for SDL.
 */
#include "platform/sdl/sdl_splash.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/host.h"
#include "platform/sdl/sdl_stop.h"
#include "splash/resources.h"
#include "splash/splash.h"

namespace halvek {

namespace {

constexpr const char* kIconResource = "HALVEK_ICON";
constexpr const char* kPackagedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct TSurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using TSurfacePtr = std::unique_ptr<SDL_Surface, TSurfaceDeleter>;

// Any image format SDL2_image knows, as SDL decodes it.
TSurfacePtr LoadImage(const std::uint8_t* data, std::size_t size) {
  // SDL takes the length as an int, so a larger size has to be refused before the cast below.
  if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (rw == nullptr) return nullptr;
  // The 1 makes SDL_image close rw whether or not decoding works, so there is nothing to clean up
  // on failure.
  return TSurfacePtr(IMG_Load_RW(rw, 1));
}

// The desktop keyboard's virtual-key code for an SDL key; 0xFF for keys the
// splash has no name for (it ignores them anyway).
int VirtualKey(const SDL_Keysym& key) {
  const SDL_Keycode k = key.sym;
  if (k == SDLK_RETURN || k == SDLK_KP_ENTER) return vk::Return;
  if (k == SDLK_ESCAPE) return vk::Escape;
  if (k == SDLK_SPACE) return vk::Space;
  if (k == SDLK_LEFT) return vk::Left;
  if (k == SDLK_RIGHT) return vk::Right;
  if (k == SDLK_UP) return vk::Up;
  if (k == SDLK_DOWN) return vk::Down;
  if (k == SDLK_LCTRL || k == SDLK_RCTRL) return vk::Control;
  // SDL's letter codes are consecutive lower-case ASCII: SDLK_c is 2 past SDLK_a and gives 'C',
  // 67.
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  // F1 to F12 are consecutive in both numberings, so F11 becomes 0x70 + 10 = 0x7A.
  if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + (k - SDLK_F1);
  return 0xFF;
}

// Each KMOD mask covers the left and the right key, so either one sets the flag. Lock states such
// as Caps Lock are dropped.
TShiftState ShiftOf(Uint16 mod) {
  TShiftState s = 0;
  if (mod & KMOD_SHIFT) s |= ssShift;
  if (mod & KMOD_ALT) s |= ssAlt;
  if (mod & KMOD_CTRL) s |= ssCtrl;
  return s;
}

// fontconfig's best face for the pattern; with family set, only a face of
// that family counts (fontconfig always answers with something).
TTitleFont MatchFont(const char* family, bool bold, bool familyMustMatch) {
  TTitleFont found;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return found;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to run before FcFontMatch: the first applies the configured aliases
  // and rules, the second fills in whatever the pattern still leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return found;
  FcChar8* matchedFamily = nullptr;
  FcChar8* file = nullptr;
  int weight = FC_WEIGHT_REGULAR;
  // Only the first family name of the match is compared, ignoring case. Without the check, a
  // substitute font would pass for the requested one.
  const bool familyOk = !familyMustMatch ||
                        (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
                         strcasecmp(reinterpret_cast<const char*>(matchedFamily), family) == 0);
  if (familyOk && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    // The string belongs to match, so it is copied into File before match is destroyed.
    found.File = reinterpret_cast<const char*>(file);
    // Bold reports the weight of the face that was found, not the one asked for; DrawTitle relies
    // on that to decide whether to thicken the glyphs.
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
      found.Bold = weight >= FC_WEIGHT_BOLD;
  }
  FcPatternDestroy(match);
  return found;
}

// An empty File is what moves the search on: the named family, then any sans, then the packaged
// file. If that is unreadable too, the result still has an empty File and callers must check for
// it.
TTitleFont FindFont(const std::string& family, bool bold) {
  TTitleFont font = MatchFont(family.c_str(), bold, true);
  if (font.File.empty()) font = MatchFont("sans", bold, false);
  if (font.File.empty() && access(kPackagedFont, R_OK) == 0) {
    font.File = kPackagedFont;
    // Set whatever the caller asked for, because this file is a bold face.
    font.Bold = true;
  }
  return font;
}

// The label's text over the frame, clipped to the label, the way a
// transparent label paints; false when no font could be had.
bool DrawTitle(SDL_Surface* frame, const TSplashLabel& label, TColor background,
               std::string& problem) {
  // Nothing to draw counts as success and needs no font.
  if (label.Caption.empty()) return true;
  const TTitleFont face = FindFont(label.Font.Name, label.Font.Bold);
  if (face.File.empty()) {
    problem = "no font found for the splash title";
    return false;
  }
  // SDL_ttf is shut down at the end only if it was started here, so a caller that already uses it
  // keeps its fonts.
  const bool weStarted = TTF_WasInit() == 0;
  if (weStarted && TTF_Init() != 0) {
    problem = std::string("cannot start the font engine: ") + TTF_GetError();
    return false;
  }
  bool ok = false;
  // Points to pixels at 96 dots per inch: 15 points give 15 * 96 / 72 = 20.
  const int pixels = static_cast<int>(std::lround(label.Font.Size * 96.0 / 72.0));
  if (TTF_Font* font = TTF_OpenFont(face.File.c_str(), pixels)) {
    // SDL_ttf thickens the glyphs itself only when bold is wanted and the face is not bold; doing
    // it to a bold face would embolden it twice.
    if (label.Font.Bold && !face.Bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    const SDL_Color color{RedOf(label.Font.Color), GreenOf(label.Font.Color),
                          BlueOf(label.Font.Color), 255};
    TSurfacePtr text(TTF_RenderUTF8_Blended(font, label.Caption.c_str(), color));
    if (text != nullptr) {
      SDL_Rect bounds{label.Left, label.Top, label.Width, label.Height};
      // An opaque label is filled with the form's colour first. This happens only once the text
      // has been rendered, so a failed title leaves the picture untouched.
      if (!label.Transparent) {
        SDL_FillRect(
            frame, &bounds,
            SDL_MapRGB(frame->format, RedOf(background), GreenOf(background), BlueOf(background)));
      }
      int x = label.Left;
      // A text of 300 in a label of 400 starts 50 in. One of 140 in a label of 100 starts at -20,
      // and the clip below cuts both ends.
      if (label.Alignment == taCenter) x += (label.Width - text->w) / 2;
      if (label.Alignment == taRightJustify) x += label.Width - text->w;
      SDL_Rect at{x, label.Top, text->w, text->h};
      // The rendered text carries its smooth edges in the alpha channel; blending mixes them with
      // the picture instead of copying a box over it.
      SDL_SetSurfaceBlendMode(text.get(), SDL_BLENDMODE_BLEND);
      SDL_SetClipRect(frame, &bounds);
      ok = SDL_BlitSurface(text.get(), nullptr, frame, &at) == 0;
      SDL_SetClipRect(frame, nullptr);
    }
    // The error is read before the font is closed and SDL_ttf is shut down, and the font has to be
    // closed before TTF_Quit.
    if (!ok) problem = std::string("cannot set the splash title: ") + TTF_GetError();
    TTF_CloseFont(font);
  } else {
    problem = "cannot open font " + face.File + ": " + TTF_GetError();
  }
  if (weStarted) TTF_Quit();
  return ok;
}

// Everything the window shows, ready to be copied to it on every expose.
TSurfacePtr BuildFrame(const TSplashForm& form, std::string& problem) {
  TBitmap window;
  PaintSplash(form, window);
  TSurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, window.Width(), window.Height(), 32,
                                                   SDL_PIXELFORMAT_RGB888));
  if (frame == nullptr) return nullptr;
  for (int y = 0; y < window.Height(); ++y) {
    const std::uint8_t* in = window.Row(y);
    // Rows are found by pitch, which may be larger than width * 4.
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(frame->pixels) +
                                                 std::ptrdiff_t{y} * frame->pitch);
    // Bytes 0x10, 0x20, 0x30 (blue, green, red) become the pixel 0x302010.
    for (int x = 0; x < window.Width(); ++x, in += 3)
      out[x] = (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[1]} << 8) | in[0];
  }
  // A title that fails is not fatal: problem carries the reason and the frame is returned without
  // it.
  DrawTitle(frame.get(), form.FLblTitle, form.Color, problem);
  return frame;
}

// The window surface belongs to SDL and can become invalid when the window changes, so it is asked
// for on each call and never kept or freed.
void Present(SDL_Window* window, SDL_Surface* frame) {
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (target == nullptr || frame == nullptr) return;
  SDL_BlitSurface(frame, nullptr, target, nullptr);
  SDL_UpdateWindowSurface(window);
}

// Only the splash window gets closed by its close button; the program's
// window comes after it.
class TQuitOnCloseOff {
 public:
  // The old value is copied because SDL owns the string and may free it when the hint is set. FHad
  // tells an unset hint from an empty one, so the destructor can restore either state exactly.
  TQuitOnCloseOff() {
    const char* old = SDL_GetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE);
    FHad = old != nullptr;
    if (FHad) FOld = old;
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  }
  ~TQuitOnCloseOff() {
    if (FHad)
      SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, FOld.c_str());
    else
      SDL_ResetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE);
  }

 private:
  bool FHad = false;
  std::string FOld;
};

}  // namespace

// The picture is emptied first, so a failure leaves it 0 by 0 and error holds the reason.
bool DecodePngWithSdl(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                      std::string& error) {
  picture.SetSize(0, 0);
  TSurfacePtr image = LoadImage(data, size);
  if (image == nullptr) {
    error = IMG_GetError();
    return false;
  }
  // Whatever format the file had, the pixels are brought to ARGB8888, which the shifts below
  // depend on.
  TSurfacePtr argb(SDL_ConvertSurfaceFormat(image.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (argb == nullptr) {
    error = SDL_GetError();
    return false;
  }
  image.reset();
  if (argb->w <= 0 || argb->h <= 0) {
    error = "empty picture";
    return false;
  }
  picture.SetSize(argb->w, argb->h);
  // Transparent parts show the black window behind them.
  for (int y = 0; y < argb->h; ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(argb->pixels) + std::ptrdiff_t{y} * argb->pitch);
    std::uint8_t* out = picture.Row(y);
    for (int x = 0; x < argb->w; ++x, out += 3) {
      const std::uint32_t p = in[x], a = p >> 24;
      // Scales each channel by alpha, rounding to nearest: 200 at alpha 128 gives (25600 + 127) /
      // 255 = 100. Alpha 255 keeps the value and alpha 0 gives 0.
      out[0] = static_cast<std::uint8_t>(((p & 0xFF) * a + 127) / 255);
      out[1] = static_cast<std::uint8_t>((((p >> 8) & 0xFF) * a + 127) / 255);
      out[2] = static_cast<std::uint8_t>((((p >> 16) & 0xFF) * a + 127) / 255);
    }
  }
  return true;
}

TTitleFont FindTitleFont() {
  return FindFont("Segoe UI", true);
}

void SetWindowIconFromResource(SDL_Window* window) {
  if (window == nullptr) return;
  const TEmbeddedResource* icon = FindEmbeddedResource(kIconResource);
  if (icon == nullptr) return;
  TSurfacePtr image = LoadImage(icon->Data, icon->Size);
  // SDL makes its own copy of the icon, so the image may be freed on return. One that cannot be
  // decoded leaves the window as it was.
  if (image != nullptr) SDL_SetWindowIcon(window, image.get());
}

// Hands out a pointer to the resource's own bytes without copying; data and size stay untouched
// when the name is unknown.
bool TSdlSplashHost::FindResource(const char* name, const std::uint8_t*& data, std::size_t& size) {
  const TEmbeddedResource* r = FindEmbeddedResource(name);
  if (r == nullptr) return false;
  data = r->Data;
  size = r->Size;
  return true;
}

std::string TSdlSplashHost::ExecutablePath() {
#ifdef __linux__
  // The binary itself, symbolic links resolved, wherever we were started from.
  std::string path(256, '\0');
  for (;;) {
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer may
    // hold only part of it. Just a result shorter than the buffer is accepted; otherwise the
    // buffer doubles, 256 to 512 and so on.
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) break;
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
#endif
  std::string path2;
  if (char* base = SDL_GetBasePath()) {
    // SDL's base path ends in a separator, so the name is appended directly. If this fails as
    // well, the result is empty.
    path2 = std::string(base) + "halvek";
    SDL_free(base);
  }
  return path2;
}

bool TSdlSplashHost::FileExists(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool TSdlSplashHost::ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                              std::string& error) {
  bytes.clear();
  // Without O_NONBLOCK a FIFO holds start-up until someone writes to it.
  // What the path is gets asked of the opened descriptor, not of the path,
  // which may have been swapped in between.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info = {};
  bool ok = fstat(fd, &info) == 0;
  if (!ok) {
    error = std::strerror(errno);
  } else {
    const std::uint64_t size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    // The type and size are judged before the buffer is allocated or a byte is read.
    ok = SplashFileReadable(S_ISREG(info.st_mode), size, error);
  }
  if (ok) bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    // read may deliver less than asked, so the loop carries on from done; an interrupted call is
    // simply repeated.
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;  // shorter than it said
    } else if (errno != EINTR) {
      error = std::strerror(errno);
      ok = false;
    }
  }
  // A file that announced 1000 bytes but ended after 600 yields 600 and success; an error yields
  // no bytes.
  bytes.resize(ok ? done : 0);
  close(fd);
  return ok;
}

bool TSdlSplashHost::DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                               std::string& error) {
  return DecodePngWithSdl(data, size, picture, error);
}

void TSdlSplashHost::ShowModal(TSplashForm& form) {
  std::string problem;
  const TSurfacePtr frame = BuildFrame(form, problem);
  if (!problem.empty()) ReportProblem("halvek: " + problem);

  // The window flags below are written out by hand for exactly these settings, so changing one of
  // them stops the build here.
  static_assert(TSplashForm::BorderStyle == bsNone && TSplashForm::FormStyle == fsStayOnTop &&
                TSplashForm::Position == poScreenCenter);
  const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
  const int pos = SDL_WINDOWPOS_CENTERED;
  // Declared before the window exists and destroyed on return, so the hint covers the window's
  // whole life, early return included.
  const TQuitOnCloseOff quitOnCloseOff;
  SDL_Window* window =
      SDL_CreateWindow(kCaption, pos, pos, form.ClientWidth, form.ClientHeight, flags);
  if (window == nullptr) {
    ReportProblem(std::string("halvek: cannot show the splash screen: ") + SDL_GetError());
    return;
  }
  const Uint32 id = SDL_GetWindowID(window);
  SetWindowIconFromResource(window);
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  Present(window, frame.get());
  if (OnShown) OnShown(window);

  bool quit = false;
  // A click needs both press and release in this window. A release elsewhere clears the press, so
  // dragging off cancels it.
  bool pressed = false;
  auto handle = [&](const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // Asked to end the program: the splash goes, the request stays.
        quit = true;
        form.ModalResult = mrCancel;
        break;
      case SDL_KEYDOWN:
        // Modal: every key press is ours, whichever window SDL thinks has
        // the keyboard.
        form.KeyDown(VirtualKey(e.key.keysym), ShiftOf(e.key.keysym.mod));
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID == id) pressed = true;
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.windowID == id && pressed) form.Click(e.button.x, e.button.y);
        pressed = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != id) break;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) Present(window, frame.get());
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) form.ModalResult = mrCancel;
        break;
      default:
        break;
    }
  };
  while (form.ModalResult == mrNone) {
    // Checked on each pass, and a pass waits at most 50 ms, so a signal is noticed quickly even
    // with no events.
    if (StopRequested()) {
      form.ModalResult = mrCancel;
      break;
    }
    form.TimerTick(TickMs());
    if (form.ModalResult != mrNone) break;
    // Wake for the timer; never sleep long, whatever the clock says.
    const Uint32 wait = std::clamp<Uint32>(form.MsUntilTimer(TickMs()), 1, 50);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(wait)) != 0) {
      // Draining stops as soon as the form has a result, so later events stay queued for the
      // program's own window.
      handle(e);
      while (form.ModalResult == mrNone && SDL_PollEvent(&e) != 0) handle(e);
    }
  }
  SDL_DestroyWindow(window);
  // The loop consumed the quit event, so it is queued again for whoever reads events next. Closing
  // the splash window does not set quit.
  if (quit) {
    SDL_Event again{};
    again.type = SDL_QUIT;
    SDL_PushEvent(&again);
  }
}

bool ShowSdlSplash(const char* AGameTitle, const char* AVersion, std::uint32_t ADurationMs) {
  TSdlSplashHost host;
  return ShowSplash(host, AGameTitle, AVersion, ADurationMs) != mrCancel;
}

}  // namespace halvek
