#pragma once
// The splash screen on Windows: a borderless, topmost popup run in its own
// modal message loop, the picture decoded by the Windows Imaging Component
// and the title drawn with GDI in "Segoe UI" bold.
#include <windows.h>
// The splash host has a FindResource of its own; the system's is called by
// its full name, FindResourceW.
#undef FindResource

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/splash_host.h"
#include "splash/splash.h"

namespace halvek {

// The program's splash; returns when it has closed (at once, with a line on
// stderr, when it cannot be shown). False when it was closed from outside
// (Alt+F4, WM_CLOSE, WM_QUIT): the program is to end.
bool ShowWin32Splash(const char* AGameTitle, const char* AVersion, std::uint32_t ADurationMs);

// Whether windows can be made at all, tried with a hidden one that is never
// shown; false with the reason ("no display" for Wine without an X server,
// which still reports a screen but makes no window on it).
bool DisplayUsable(std::string& why);

class TWin32SplashHost : public TSplashHost {
 public:
  explicit TWin32SplashHost(HINSTANCE instance = GetModuleHandleW(nullptr));

  bool FindResource(const char* name, const std::uint8_t*& data, std::size_t& size) override;
  std::string ExecutablePath() override;
  bool FileExists(const std::string& path) override;
  bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                std::string& error) override;
  bool DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                 std::string& error) override;
  std::uint64_t TickMs() override { return GetTickCount64(); }
  void ShowModal(TSplashForm& form) override;
  void ReportProblem(const std::string& line) override;

  // Tests look at the window while the modal loop runs: once right after it
  // is shown and painted, then on every pass of the loop. Frame() is the
  // client-area image the window shows (0x00RRGGBB, rows top-down).
  std::function<void(HWND)> OnShown;
  std::function<void(HWND)> OnLoop;
  const std::uint32_t* Frame() const { return FFrameBits; }

  static constexpr const wchar_t* kWindowClass = L"HalvekSplash";
  // Not shown (no border), but window lists use it.
  static constexpr const wchar_t* kCaption = L"Starting HALVEK";

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  // Picture and title into the frame, as the window will show them.
  bool ComposeFrame(TSplashForm& form, HWND window);
  void FreeFrame();

  HINSTANCE FInstance;
  TSplashForm* FForm = nullptr;
  bool FPressed = false;
  HDC FFrameDC = nullptr;
  HBITMAP FFrame = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  std::uint32_t* FFrameBits = nullptr;
  int FFrameWidth = 0;
  int FFrameHeight = 0;
};

// The title's font, its size in points at the given DPI.
HFONT CreateTitleFont(const TSplashFont& font, UINT dpi);
// The title's band at the window's DPI. The font is sized in points, so it
// grows with the DPI, and the band grows with it (from its top, moved up
// only as far as it must to stay inside the client area).
TSplashRect ScaledTitleBand(const TSplashLabel& label, int clientHeight, UINT dpi);

// A line for the user about a problem at start-up ("halvek: ..."): on
// stderr and to the debugger, and in a message box when stderr leads
// nowhere.
void ReportStartupProblem(const std::string& line);
// Whether what is written to this handle reaches anyone: a console, a file
// or a pipe. A program started from Explorer or a shortcut has no stderr;
// from a console, a script or a test it has one of those. So only a player
// gets the box, and no script or test ever waits on one.
bool StderrLeadsSomewhere(HANDLE stderrHandle);

// Text for the user on stdout or stderr: `stream`, whose handle is
// GetStdHandle(stdHandleId). WriteToStd writes it only when that handle
// leads somewhere, and says whether all of it went out. WriteOrShow shows it
// in a message box with `icon` (and any other MB_ style) when the handle
// leads nowhere, `boxText` instead when given; it is false only when a
// write to the stream failed.
bool WriteToStd(const std::string& text, std::FILE* stream, DWORD stdHandleId);
bool WriteOrShow(const std::string& text, std::FILE* stream, DWORD stdHandleId, UINT icon,
                 std::string_view boxText = {});

// UTF-8 to and from the system's UTF-16.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace halvek
