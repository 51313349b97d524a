// libFuzzer target over the splash picture's way in: the bytes stand for the
// built-in SPLASH_IMG and go through the header checks, SDL2_image's
// decoder, the fit and the area-averaged drawing into the window image.
// Whatever the bytes, the splash must come up, with the picture (if any)
// inside the window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "halvek_version.h"
#include "platform/sdl/sdl_splash.h"
#include "platform/splash_host.h"
#include "splash/splash.h"

namespace {

using namespace halvek;

class TFuzzHost : public TSplashHost {
 public:
  TFuzzHost(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  bool FindResource(const char* name, const std::uint8_t*& data, std::size_t& size) override {
    if (std::strcmp(name, "SPLASH_IMG") != 0) return false;
    data = FData;
    size = FSize;
    return true;
  }
  std::string ExecutablePath() override { return {}; }
  bool FileExists(const std::string&) override { return false; }
  bool ReadFile(const std::string&, std::vector<std::uint8_t>&, std::string&) override {
    return false;
  }
  bool DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                 std::string& error) override {
    return DecodePngWithSdl(data, size, picture, error);
  }
  std::uint64_t TickMs() override { return 0; }
  void ShowModal(TSplashForm&) override {}
  void ReportProblem(const std::string& line) override {
    if (line.empty() || line.find('\n') != std::string::npos) std::abort();
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzHost host(data, size);
  const auto form = TSplashForm::CreateSplash(host, "HALVEK", kVersion, 3000);
  const TBitmap& picture = form->FImage.Picture;
  const TSplashRect r = form->PictureRect();
  if (picture.Width() > 0) {
    if (picture.Width() > kSplashMaxSide || picture.Height() > kSplashMaxSide) std::abort();
    if (r.Left != 0 || r.Top != 0 || r.Right < 1 || r.Bottom < 1) std::abort();
    if (r.Right > 960 || r.Bottom > 540 || (r.Right != 960 && r.Bottom != 540)) std::abort();
  } else if (r.Width() != 0 || r.Height() != 0) {
    std::abort();
  }
  static TBitmap window;
  PaintSplash(*form, window);
  if (window.Width() != 960 || window.Height() != 540) std::abort();
  // Outside the picture the window stays black.
  if (r.Right < 960 && window.Pixel(959, 0) != 0) std::abort();
  if (r.Bottom < 540 && window.Pixel(0, 539) != 0) std::abort();
  return 0;
}
