#pragma once
// The splash screen: a borderless, black, always-on-top 960 x 540 window
// with a picture scaled to fit and the title line near its bottom, shown
// modally before the game window. The form is a plain record of window,
// picture, label and timer properties with toolkit-style event bindings; a
// TSplashHost shows it and feeds the user's input back in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/color.h"

namespace halvek {

class TSplashHost;
class TSplashForm;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };
enum TBorderStyle : int { bsSizeable, bsNone };
enum TPosition : int { poDesigned, poScreenCenter };
enum TFormStyle : int { fsNormal, fsStayOnTop };
enum TAlign : int { alNone, alClient };
enum TAlignment : int { taLeftJustify, taRightJustify, taCenter };

using TShiftState = unsigned;
// The toolkit's names for the shift states.
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4;  // NOLINT(readability-identifier-naming)

// Event bindings; Sender is the control the event happened on.
using TNotifyEvent = void (TSplashForm::*)(const void* Sender);
using TKeyEvent = void (TSplashForm::*)(const void* Sender, int& Key, TShiftState Shift);

// Left/top inclusive, right/bottom exclusive.
struct TSplashRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  bool operator==(const TSplashRect&) const = default;
};

struct TSplashImage {
  TAlign Align = alNone;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Stretch = false;
  bool Proportional = false;
  bool Center = false;
  // Empty (0 x 0) when there is no picture.
  TBitmap Picture;
  TNotifyEvent OnClick = nullptr;
};

struct TSplashFont {
  std::string Name;
  int Size = 0;  // points
  bool Bold = false;
  TColor Color = 0;
};

struct TSplashLabel {
  bool Transparent = false;
  TAlignment Alignment = taLeftJustify;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::string Caption;
  TSplashFont Font;
  TNotifyEvent OnClick = nullptr;
  TSplashRect Bounds() const { return {Left, Top, Left + Width, Top + Height}; }
};

struct TSplashTimer {
  std::uint32_t Interval = 1000;  // ms
  bool Enabled = false;
  // The host tick at which the current interval began.
  std::uint64_t StartedMs = 0;
  TNotifyEvent OnTimer = nullptr;
};

class TSplashForm {
 public:
  // Builds the whole window in code; the display time starts now.
  static std::unique_ptr<TSplashForm> CreateSplash(TSplashHost& host, const std::string& AGameTitle,
                                                   const std::string& AVersion,
                                                   std::uint32_t ADurationMs);

  void SplashTimer(const void* Sender);
  void SplashClick(const void* Sender);
  void SplashKeyDown(const void* Sender, int& Key, TShiftState Shift);

  // The user's input and the clock, delivered as the toolkit would.
  // A click goes to the topmost control under the point: the title, else
  // the picture, else the form.
  void Click(int x, int y);
  // Key preview: the form sees every key first.
  void KeyDown(int key, TShiftState shift);
  // Fires the timer when it is enabled and its interval has passed.
  void TimerTick(std::uint64_t nowMs);
  // Milliseconds until the timer is due (0 when due); UINT32_MAX when off.
  std::uint32_t MsUntilTimer(std::uint64_t nowMs) const;

  // Where the picture lands in the client area (empty rectangle: none).
  TSplashRect PictureRect() const;
  // Where a picture of that size would land: for a host that draws the
  // picture itself.
  TSplashRect PictureRect(int pictureWidth, int pictureHeight) const;

  // Window. The splash is always borderless, on top of the other windows
  // and in the middle of the screen: constants, which the hosts build their
  // window from without asking.
  // NOLINTBEGIN(readability-identifier-naming): the toolkit's property names
  static constexpr TBorderStyle BorderStyle = bsNone;
  static constexpr TPosition Position = poScreenCenter;
  static constexpr TFormStyle FormStyle = fsStayOnTop;
  // NOLINTEND(readability-identifier-naming)
  TColor Color = 0xF0F0F0;
  int ClientWidth = 0, ClientHeight = 0;
  TModalResult ModalResult = mrNone;
  TNotifyEvent OnClick = nullptr;
  TKeyEvent OnKeyDown = nullptr;

  TSplashImage FImage;
  TSplashLabel FLblTitle;
  TSplashTimer FTimer;

 private:
  TSplashForm() = default;
  void Close();
};

// The largest picture size that fits the client area without distortion,
// anchored top-left; at least one pixel each way. Empty for an empty picture.
TSplashRect FitPicture(int pictureWidth, int pictureHeight, int clientWidth, int clientHeight);

// The title line: "%s  -  v%s" with the title in upper case.
std::string SplashTitleText(const std::string& title, const std::string& version);

// The resource the built-in splash picture is embedded as.
constexpr const char* kSplashResourceName = "SPLASH_IMG";

// Whether the bytes are a whole PNG of a size we are willing to show, read
// from its header and chunk lengths alone; width and height from its header.
// False with the reason otherwise.
bool CheckSplashPng(const std::uint8_t* data, std::size_t size, int& width, int& height,
                    std::string& error);

// Checks the bytes with CheckSplashPng, then has the host decode them. False
// with the reason otherwise.
bool LoadSplashPng(TSplashHost& host, const std::uint8_t* data, std::size_t size, TBitmap& picture,
                   std::string& error);

// Largest picture accepted, each way and in all; bigger ones are refused
// before the decoder allocates anything for them.
constexpr int kSplashMaxSide = 8192;
constexpr std::int64_t kSplashMaxPixels = 4096 * 4096;

// Largest splash.png read, far above any real picture (the built-in one is
// under 1 MiB): a file the size of a disk would take the memory and the time.
constexpr std::uint64_t kSplashMaxFileBytes = 32u << 20;

// Whether the file a host has opened may be read as the splash picture: a
// regular file of at most kSplashMaxFileBytes. A pipe or a device could
// block start-up or never end. False with the reason otherwise.
bool SplashFileReadable(bool regularFile, std::uint64_t size, std::string& error);

// Averages src into rect of dst (a box filter, exact in area); parts of rect
// outside dst are skipped.
void StretchArea(const TBitmap& src, TBitmap& dst, const TSplashRect& rect);

// The window's client area as it looks: its background colour with the
// picture scaled into PictureRect (area-averaged). The title is the host's
// to draw, in its own font. Sizes window to the client area.
void PaintSplash(const TSplashForm& form, TBitmap& window);

// Creates the splash, shows it modally and frees it, also when showing fails.
// Returns how it closed: mrOk by its own closings (the time, a click, Enter,
// Escape, Space), mrCancel when the window manager closed it (Alt+F4, the
// close message, the end of the session), which ends the program; mrNone
// when it could not be shown.
TModalResult ShowSplash(TSplashHost& host, const std::string& AGameTitle,
                        const std::string& AVersion, std::uint32_t ADurationMs);

}  // namespace halvek
