#pragma once
// The splash screen in the page: the same form, with its title and closing
// rules, drawn on a 960 x 540 canvas in the middle of the page. The browser
// decodes the picture itself. A page cannot wait modally, so the frame loop
// drives the form until it has closed.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/splash_host.h"
#include "splash/splash.h"

namespace halvek {

class TWebSplash final : public TSplashHost {
 public:
  TWebSplash(const char* AGameTitle, const char* AVersion, std::uint32_t ADurationMs);
  ~TWebSplash() override;
  TWebSplash(const TWebSplash&) = delete;
  TWebSplash& operator=(const TWebSplash&) = delete;

  // Runs the timer; true once the splash has closed and left the page.
  bool Tick();
  void KeyDown(int virtualKey);
  // A click at (x, y) in the splash's client area.
  void Click(int x, int y);
  // The size of that client area; false before there is a form.
  bool ClientSize(int& width, int& height) const;

  // TSplashHost. The picture never goes through the form (the browser
  // draws it), so there are no resources, files or decoder to offer.
  bool FindResource(const char*, const std::uint8_t*&, std::size_t&) override { return false; }
  std::string ExecutablePath() override { return std::string(); }
  bool FileExists(const std::string&) override { return false; }
  bool ReadFile(const std::string&, std::vector<std::uint8_t>&, std::string& error) override;
  bool DecodePng(const std::uint8_t*, std::size_t, TBitmap&, std::string& error) override;
  std::uint64_t TickMs() override;
  // Puts the window on the page and returns at once: see Tick.
  void ShowModal(TSplashForm& form) override;

 private:
  std::unique_ptr<TSplashForm> FForm;
  // The page's splash.png, for as long as the splash shows it.
  std::vector<std::uint8_t> FFile;
  bool FClosed = false;
};

}  // namespace halvek
