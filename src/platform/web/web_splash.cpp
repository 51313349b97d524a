/*
 * Puts the splash form on the page's canvas and runs it without blocking. The constructor builds
 * the form and hands it to ShowModal, which picks and checks a picture, passes everything to the
 * page in one call and returns. From then on Tick, KeyDown and Click feed the form until it sets a
 * ModalResult, and Tick then takes the canvas down. FClosed records that this has happened, so
 * later input is dropped.
 */
#include "platform/web/web_splash.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <string>

#include "platform/web/web_page.h"
#include "splash/resources.h"

namespace halvek {

namespace {

constexpr const char* kSplashCanvas = "#splash";

// Scales the click from CSS pixels to client pixels: on a 960-wide client shown 480 wide, sx is 2
// and a click at 100 arrives as 200. Returning false leaves the event unconsumed.
EM_BOOL OnClick(int, const EmscriptenMouseEvent* e, void* data) {
  auto* splash = static_cast<TWebSplash*>(data);
  int clientWidth = 0, clientHeight = 0;
  if (!splash->ClientSize(clientWidth, clientHeight)) return false;
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(kSplashCanvas, &cssWidth, &cssHeight);
  // Guards the divisions below against a canvas with no size on the page.
  if (cssWidth <= 0 || cssHeight <= 0) return false;
  // The canvas may be shown smaller than its client size on a small page.
  const double sx = clientWidth / cssWidth, sy = clientHeight / cssHeight;
  splash->Click(static_cast<int>(std::floor(e->targetX * sx)),
                static_cast<int>(std::floor(e->targetY * sy)));
  return true;
}

}  // namespace

TWebSplash::TWebSplash(const char* AGameTitle, const char* AVersion, std::uint32_t ADurationMs) {
  FForm = TSplashForm::CreateSplash(*this, AGameTitle, AVersion, ADurationMs);
  ShowModal(*FForm);
}

// Tick has already closed the page's splash if FClosed is set. The callback is cleared because it
// holds a raw pointer to this object.
TWebSplash::~TWebSplash() {
  if (!FClosed) halvek_splash_close();
  emscripten_set_click_callback(kSplashCanvas, nullptr, true, nullptr);
}

bool TWebSplash::ReadFile(const std::string&, std::vector<std::uint8_t>&, std::string& error) {
  error = "no files in a browser";
  return false;
}

bool TWebSplash::DecodePng(const std::uint8_t*, std::size_t, TBitmap&, std::string& error) {
  error = "the browser decodes the picture";
  return false;
}

std::uint64_t TWebSplash::TickMs() {
  return static_cast<std::uint64_t>(emscripten_get_now());
}

void TWebSplash::ShowModal(TSplashForm& form) {
  // The built-in picture if the build has one, else the page's splash.png
  // beside halvek.wasm, which the page fetched first, so that it shows while
  // the game itself is still loading.
  const std::uint8_t* png = nullptr;
  std::size_t pngSize = 0;
  std::string source;
  if (const TEmbeddedResource* r = FindEmbeddedResource(kSplashResourceName); r != nullptr) {
    png = r->Data;
    pngSize = r->Size;
    source = std::string("built-in ") + kSplashResourceName;
  } else if (const std::size_t n = halvek_page_splash_size(); n > 0) {
    FFile.resize(n);
    halvek_page_splash_copy(FFile.data());
    png = FFile.data();
    pngSize = n;
    source = "splash.png";
  }
  TSplashRect at;
  int w = 0, h = 0;
  std::string error;
  // A picture the desktop would refuse is not shown here either.
  if (png != nullptr && CheckSplashPng(png, pngSize, w, h, error)) {
    // Needs the w and h that CheckSplashPng has just read from the picture.
    at = form.PictureRect(w, h);
  } else if (png != nullptr) {
    // A refused picture is only reported; the splash still goes up, with a null png and size 0.
    ReportProblem("halvek: cannot show splash picture " + source + ": " + error);
    png = nullptr;
    pngSize = 0;
  }
  const TSplashLabel& title = form.FLblTitle;
  // Points at 96 dots per inch, as the desktop's title.
  const int fontPixels = static_cast<int>(std::lround(title.Font.Size * 96.0 / 72.0));
  halvek_splash_show(form.ClientWidth, form.ClientHeight, form.Color, png, pngSize, source.c_str(),
                     at.Left, at.Top, at.Right, at.Bottom, title.Caption.c_str(),
                     title.Font.Name.c_str(), fontPixels, title.Font.Bold ? 1 : 0, title.Font.Color,
                     title.Left, title.Top, title.Width, title.Height);
  emscripten_set_click_callback(kSplashCanvas, this, true, &OnClick);
}

// The timer runs first, so a form that it closes leaves the page in this same call.
bool TWebSplash::Tick() {
  if (!FClosed) FForm->TimerTick(TickMs());
  if (!FClosed && FForm->ModalResult != mrNone) {
    FClosed = true;
    emscripten_set_click_callback(kSplashCanvas, nullptr, true, nullptr);
    halvek_splash_close();
  }
  return FClosed;
}

void TWebSplash::KeyDown(int virtualKey) {
  if (FClosed) return;
  FForm->KeyDown(virtualKey, 0);
  // Takes the splash down at once if the key closed the form, without waiting for the next frame.
  Tick();
}

// On false, width and height are left untouched.
bool TWebSplash::ClientSize(int& width, int& height) const {
  if (FForm == nullptr) return false;
  width = FForm->ClientWidth;
  height = FForm->ClientHeight;
  return true;
}

void TWebSplash::Click(int x, int y) {
  if (FClosed) return;
  FForm->Click(x, y);
  Tick();
}

}  // namespace halvek
