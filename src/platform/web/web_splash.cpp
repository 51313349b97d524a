#include "platform/web/web_splash.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

#include "platform/web/web_page.h"
#include "splash/resources.h"

namespace halvek {

namespace {

constexpr const char* kSplashCanvas = "#splash";
constexpr const char* kResourceName = "SPLASH_IMG";

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The size a PNG's header gives; false for anything else. The browser
// decodes the rest.
bool PngSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (data == nullptr || size < 24) return false;
  for (int i = 0; i < 8; ++i)
    if (data[i] != kPngSignature[i]) return false;
  if (data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R') return false;
  const std::uint32_t w = BigEndian32(data + 16), h = BigEndian32(data + 20);
  if (w == 0 || h == 0 || w > static_cast<std::uint32_t>(kSplashMaxSide) ||
      h > static_cast<std::uint32_t>(kSplashMaxSide))
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

EM_BOOL OnClick(int, const EmscriptenMouseEvent* e, void* data) {
  auto* splash = static_cast<TWebSplash*>(data);
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(kSplashCanvas, &cssWidth, &cssHeight);
  if (cssWidth <= 0 || cssHeight <= 0) return false;
  // The canvas may be shown smaller than its 960 x 540 on a small page.
  const double sx = 960.0 / cssWidth, sy = 540.0 / cssHeight;
  splash->Click(static_cast<int>(std::floor(e->targetX * sx)),
                static_cast<int>(std::floor(e->targetY * sy)));
  return true;
}

}  // namespace

TWebSplash::TWebSplash(const char* AGameTitle, const char* AVersion, std::uint32_t ADurationMs) {
  FForm = TSplashForm::CreateSplash(*this, AGameTitle, AVersion, ADurationMs);
  ShowModal(*FForm);
}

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
  const TSplashImage& image = form.FImage;
  const std::uint8_t* png = nullptr;
  std::size_t pngSize = 0;
  TSplashRect at;
  int w = 0, h = 0;
  if (const TEmbeddedResource* r = FindEmbeddedResource(kResourceName);
      r != nullptr && PngSize(r->Data, r->Size, w, h)) {
    // As the form places a picture: scaled to fit, anchored top-left.
    at = FitPicture(w, h, image.Width, image.Height);
    at = {at.Left + image.Left, at.Top + image.Top, at.Right + image.Left, at.Bottom + image.Top};
    png = r->Data;
    pngSize = r->Size;
  }
  const TSplashLabel& title = form.FLblTitle;
  // Points at 96 dots per inch, as the desktop's title.
  const int fontPixels = static_cast<int>(std::lround(title.Font.Size * 96.0 / 72.0));
  halvek_splash_show(form.ClientWidth, form.ClientHeight, form.Color, png, pngSize, at.Left, at.Top,
                     at.Right, at.Bottom, title.Caption.c_str(), title.Font.Name.c_str(),
                     fontPixels, title.Font.Bold ? 1 : 0, title.Font.Color, title.Left, title.Top,
                     title.Width, title.Height);
  emscripten_set_click_callback(kSplashCanvas, this, true, &OnClick);
}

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
  Tick();
}

void TWebSplash::Click(int x, int y) {
  if (FClosed) return;
  FForm->Click(x, y);
  Tick();
}

}  // namespace halvek
