#pragma once
// The splash screen on the desktop: a borderless, always-on-top SDL window
// with its own modal event loop, the picture decoded by SDL2_image and the
// title set with SDL2_ttf in a font fontconfig finds. Also the main window's
// icon, from the built-in HALVEK_ICON.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/splash_host.h"

namespace halvek {

// The program's splash: needs SDL video; returns when the splash has closed
// (or at once, with a line on stderr, when it cannot be shown). False when
// the window manager closed it: the program is to end.
bool ShowSdlSplash(const char* AGameTitle, const char* AVersion, std::uint32_t ADurationMs);

// Gives the window the built-in icon; does nothing when there is none.
void SetWindowIconFromResource(SDL_Window* window);

// PNG bytes into a 24-bit picture through SDL2_image.
bool DecodePngWithSdl(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                      std::string& error);

struct TTitleFont {
  std::string File;  // empty: no font at all
  bool Bold = false;
};
// "Segoe UI" Bold when the system has it, else fontconfig's bold sans, else
// the packaged DejaVu Sans Bold.
TTitleFont FindTitleFont();
// 15 points at 96 dots per inch.
constexpr int kTitlePixelSize = 20;

class TSdlSplashHost : public TSplashHost {
 public:
  bool FindResource(const char* name, const std::uint8_t*& data, std::size_t& size) override;
  std::string ExecutablePath() override;
  bool FileExists(const std::string& path) override;
  bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                std::string& error) override;
  bool DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                 std::string& error) override;
  std::uint64_t TickMs() override { return SDL_GetTicks64(); }
  void ShowModal(TSplashForm& form) override;

  // Tests look at the window while the modal loop runs: called once, right
  // after the window is shown and painted.
  std::function<void(SDL_Window*)> OnShown;
  // The caption is not shown (no border), but window lists use it.
  static constexpr const char* kCaption = "Starting HALVEK";
};

}  // namespace halvek
