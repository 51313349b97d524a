// The splash screen's Windows host: the real popup, timer and painting, with
// the user's clicks and keys posted straight to the window (so nothing
// depends on the keyboard focus), the built-in picture from this test
// binary's resources, and the Windows Imaging Component as the decoder.
#include "platform/win32/win32_splash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "halvek_version.h"
#include "platform/win32/win32_png.h"
#include "splash/splash.h"

namespace halvek {
namespace {

// Splash tests go through ShowAndTime, which installs an OnShown hook, calls ShowSplash and
// measures how long it blocks. Inside the hook the window and its pixels are copied into a TShown,
// then the test's own action posts the input that should end the display. The checks run
// afterwards on that copy and on the elapsed time, with a long duration where input should close
// the window and a short one where the timer should. The remaining tests call the platform helpers
// directly: title scaling, start-up messages, resources, file reading and PNG coding.
constexpr std::uint32_t kTitleColor = 0x5AF5FF;
// The 96 dpi band inside the 960 by 540 window: 20 pixels free on either side and 36 pixels high.
const TSplashRect kTitleBand{20, 489, 940, 525};

// No built-in picture and no file beside the executable.
class TNoPictureHost : public TWin32SplashHost {
 public:
  // The pointer and size are left untouched, so the result has to be looked at before either is
  // used.
  bool FindResource(const char*, const std::uint8_t*&, std::size_t&) override { return false; }
  bool FileExists(const std::string&) override { return false; }
};

// Filled while the window is up, so the checks need no window handle after ShowSplash has
// returned. Result comes last, from the return value.
struct TShown {
  RECT Client{}, Frame{}, Screen{};
  LONG_PTR Style = 0, ExStyle = 0;
  bool Visible = false;
  int TitlePixels = 0;     // exactly the title colour, inside the band
  int LitOutsideBand = 0;  // not black, outside the band
  TModalResult Result = mrNone;
};

// Shows the splash with the given host, looks at it once it is up, then
// runs `act` on the window; returns how long the modal display lasted.
template <typename Host, typename Act>
double ShowAndTime(Host& host, std::uint32_t durationMs, TShown& shown, Act act) {
  // The hook captures shown and act by reference and stays installed on the host after this
  // function returns, so the same host must not show a splash again without a new hook.
  host.OnShown = [&](HWND window) {
    GetClientRect(window, &shown.Client);
    GetWindowRect(window, &shown.Frame);
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the structure's size is set first.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    shown.Screen = monitor.rcMonitor;
    shown.Style = GetWindowLongPtrW(window, GWL_STYLE);
    shown.ExStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    shown.Visible = IsWindowVisible(window) != FALSE;
    const std::uint32_t* frame = host.Frame();
    // Without a frame both counts stay 0; tests that expect title pixels then fail instead of
    // reading through null.
    if (frame != nullptr) {
      for (int y = 0; y < 540; ++y) {
        for (int x = 0; x < 960; ++x) {
          // Rows run without gaps, 960 values each: the pixel at x 20, y 489 is element 489 * 960
          // + 20 = 469460.
          const std::uint32_t c = frame[y * 960 + x];
          if (kTitleBand.Contains(x, y)) {
            // Adds 1 or 0. A band pixel of any other colour goes into neither count, so picture
            // showing through behind the title does no harm.
            shown.TitlePixels += c == kTitleColor;
          } else {
            shown.LitOutsideBand += c != 0;
          }
        }
      }
    }
    // Comes after the snapshot, so the input cannot change what was recorded. The actions post
    // their messages, which wait in the queue until the splash fetches them.
    act(window);
  };
  // The measured time also covers creating the window and scanning its pixels, which is why the
  // upper limits in the tests are generous.
  const auto start = std::chrono::steady_clock::now();
  shown.Result = ShowSplash(host, "Halvek", kVersion, durationMs);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Takes client coordinates, packed with x in the low word and y in the high word. The release
// carries no MK_LBUTTON because the button is up by then.
void PostClick(HWND window, int x, int y) {
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

TEST(Win32Splash, ABorderlessTopmostCentredWindowThatAClickCloses) {
  TWin32SplashHost host;
  TShown shown;
  const double ms = ShowAndTime(host, 20000, shown, [](HWND w) { PostClick(w, 480, 270); });
  EXPECT_LT(ms, 10000) << "closed by its timer, not by the click";
  EXPECT_TRUE(shown.Visible);
  EXPECT_EQ(shown.Client.right - shown.Client.left, 960);
  EXPECT_EQ(shown.Client.bottom - shown.Client.top, 540);
  EXPECT_EQ(shown.Frame.right - shown.Frame.left, 960) << "no border";
  EXPECT_TRUE(shown.Style & WS_POPUP);
  EXPECT_FALSE(shown.Style & (WS_CAPTION | WS_THICKFRAME));
  EXPECT_TRUE(shown.ExStyle & WS_EX_TOPMOST);
  // An odd amount of spare space cannot be halved: 405 spare pixels give margins of 202 and 203,
  // hence the tolerance of 1. The margins are measured against the whole monitor, taskbar
  // included.
  EXPECT_NEAR(shown.Frame.left - shown.Screen.left, shown.Screen.right - shown.Frame.right, 1);
  EXPECT_NEAR(shown.Frame.top - shown.Screen.top, shown.Screen.bottom - shown.Frame.bottom, 1);
  // The built-in picture fills the window; the title is drawn over it.
  EXPECT_GT(shown.LitOutsideBand, 960 * 540 / 4);
  EXPECT_GT(shown.TitlePixels, 30);
}

TEST(Win32Splash, WithoutAPictureTheWindowIsBlackApartFromTheTitle) {
  TNoPictureHost host;
  TShown shown;
  // This click lands inside the title band, unlike the one in the middle of the window in the test
  // before.
  ShowAndTime(host, 20000, shown, [](HWND w) { PostClick(w, 100, 500); });
  EXPECT_EQ(shown.LitOutsideBand, 0);
  EXPECT_GT(shown.TitlePixels, 30);
}

TEST(Win32Splash, ClosesByItselfWhenTheTimeIsUp) {
  TNoPictureHost host;
  TShown shown;
  const double ms = ShowAndTime(host, 300, shown, [](HWND) {});
  // Slightly below the 300 ms asked for, so that timer rounding does not fail the test.
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, 5000);
}

TEST(Win32Splash, EnterEscapeAndSpaceCloseItOtherKeysDoNot) {
  struct TCase {
    WPARAM Key;
    bool Closes;
  };
  for (const TCase& c : {TCase{VK_RETURN, true}, TCase{VK_ESCAPE, true}, TCase{VK_SPACE, true},
                         TCase{'A', false}, TCase{VK_F1, false}, TCase{VK_CONTROL, false}}) {
    SCOPED_TRACE("key " + std::to_string(c.Key));
    TNoPictureHost host;
    TShown shown;
    // Keys that close get 20 seconds and must finish within 10, which rules out the timer. The
    // others get 400 ms, so the test need not wait long to see that the key did not cut the
    // display short.
    const std::uint32_t duration = c.Closes ? 20000 : 400;
    const double ms = ShowAndTime(host, duration, shown, [&](HWND w) {
      PostMessageW(w, WM_KEYDOWN, c.Key, 1);
      // A release has bits 30 and 31 set (key was down, key is going up) with a repeat count of 1.
      PostMessageW(w, WM_KEYUP, c.Key, 0xC0000001);
    });
    if (c.Closes) {
      EXPECT_LT(ms, 10000);
    } else {
      EXPECT_GE(ms, 390);
    }
  }
}

// Closed from outside, the splash takes the program with it; its own
// closings go on to the game.
TEST(Win32Splash, AltF4AndTheCloseMessageEndTheProgramItsOwnClosingsDoNot) {
  struct TCase {
    const char* Name;
    UINT Msg;
    WPARAM W;
    LPARAM L;
    TModalResult Result;
  };
  // Bit 29 of a key message's lParam says that Alt is held.
  constexpr LPARAM kAltDown = 1 << 29;
  const TCase cases[] = {
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, kAltDown | 1, mrCancel},
      {"the close message", WM_CLOSE, 0, 0, mrCancel},
      {"Escape", WM_KEYDOWN, VK_ESCAPE, 1, mrOk},
      {"a click", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(480, 270), mrOk},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNoPictureHost host;
    TShown shown;
    ShowAndTime(host, 20000, shown, [&](HWND w) {
      PostMessageW(w, c.Msg, c.W, c.L);
      if (c.Msg == WM_LBUTTONDOWN) PostMessageW(w, WM_LBUTTONUP, 0, c.L);
    });
    EXPECT_EQ(shown.Result, c.Result);
  }
}

TEST(Win32Splash, AQuitRequestEndsTheSplashAndIsKept) {
  TNoPictureHost host;
  TShown shown;
  // PostQuitMessage acts on the calling thread, so the hook has to run on the test's own thread
  // for the check below to find the request.
  const double ms = ShowAndTime(host, 20000, shown, [](HWND) { PostQuitMessage(3); });
  EXPECT_LT(ms, 10000);
  MSG msg;
  // Taking the message out of the queue proves it was kept, and also stops it from ending the
  // splash of a later test.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

// The title's font is sized in points, so it grows with the DPI; its band
// grows with it and stays inside the window, and the text fits the band.
TEST(Win32Splash, TheTitleBandGrowsWithTheFont) {
  TNoPictureHost host;
  const auto form = TSplashForm::CreateSplash(host, "Halvek", kVersion, 3000);
  // A reference into the form, which must therefore outlive the loop below.
  const TSplashLabel& label = form->FLblTitle;
  struct TCase {
    UINT Dpi;
    TSplashRect Band;
  };
  // The height of 36 grows with dpi / 96: 45 at 120, 54 at 144, 72 at 192. From a top of 489, 45
  // more ends at 534 and fits, but 54 would end at 543, beyond 540, so the band moves up to start
  // at 486.
  const TCase cases[] = {
      {96, kTitleBand},
      {120, {20, 489, 940, 534}},
      {144, {20, 486, 940, 540}},
      {192, {20, 468, 940, 540}},
  };
  const std::wstring caption = Utf8ToWide(label.Caption);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE("dpi " + std::to_string(c.Dpi));
    const TSplashRect band = ScaledTitleBand(label, form->ClientHeight, c.Dpi);
    EXPECT_EQ(band, c.Band);
    HFONT font = CreateTitleFont(label.Font, c.Dpi);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT measures instead of drawing and writes the text's extent back into this
    // rectangle.
    RECT text{0, 0, band.Width(), 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CALCRECT | DT_CENTER | DT_NOPREFIX);
    EXPECT_LE(text.bottom - text.top, band.Height());
    EXPECT_LE(text.right - text.left, band.Width());
    // A font must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  DeleteDC(dc);
}

TEST(Win32StartupProblem, StderrCountsWhenItLeadsToAFileAPipeOrADevice) {
  TWin32SplashHost host;
  const std::string exe = host.ExecutablePath();
  const std::wstring file =
      Utf8ToWide(exe.substr(0, exe.find_last_of('\\')) + "\\win32_stderr_test.txt");
  HANDLE disk = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE device =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE pipeRead = nullptr, pipeWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
  struct TCase {
    const char* Name;
    HANDLE Handle;
    bool LeadsSomewhere;
  };
  const TCase cases[] = {{"none (started from Explorer)", nullptr, false},
                         {"invalid", INVALID_HANDLE_VALUE, false},
                         {"a file", disk, true},
                         {"a pipe", pipeWrite, true},
                         {"the NUL device", device, true}};
  for (const TCase& c : cases) {
    EXPECT_EQ(StderrLeadsSomewhere(c.Handle), c.LeadsSomewhere) << c.Name;
  }
  CloseHandle(pipeRead);
  CloseHandle(pipeWrite);
  CloseHandle(device);
  CloseHandle(disk);
  // Has to follow closing the handle: the file was opened with no sharing, so deleting it earlier
  // would fail.
  DeleteFileW(file.c_str());
}

// A windowed program started from Explorer has no stderr: the line comes in
// a message box, which here another thread reads and closes.
TEST(Win32StartupProblem, WithoutStderrTheLineComesInAMessageBox) {
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  // Taken before the reader starts, since inside that thread GetCurrentThreadId would give the
  // reader's own id.
  const DWORD mainThread = GetCurrentThreadId();
  std::atomic<bool> returned{false};
  std::wstring shown;
  // The message box blocks the test thread, so another one must dismiss it. The text is written by
  // the reader and read after join, so it needs no lock.
  std::thread reader([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
      // #32770 is the window class of system dialogs, message boxes among them.
      HWND box = FindWindowW(L"#32770", L"HALVEK");
      if (box != nullptr) {
        EnumChildWindows(
            box,
            [](HWND child, LPARAM text) {
              wchar_t part[256] = {};
              // The text is fetched through a message to the box's thread, which can answer
              // because the box runs a message loop there.
              GetWindowTextW(child, part, 256);
              *reinterpret_cast<std::wstring*>(text) += std::wstring(part) + L"\n";
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&shown));
        // The same command that pressing OK would send.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(20);
    }
    // Never left waiting: whatever box the test thread shows goes.
    if (returned) return;
    // Reached when 30 seconds pass without a box of the expected title. Any box still open is
    // dismissed, so the test fails on its empty text instead of hanging.
    EnumThreadWindows(
        mainThread,
        [](HWND w, LPARAM) {
          PostMessageW(w, WM_COMMAND, IDOK, 0);
          return TRUE;
        },
        0);
  });
  SetStdHandle(STD_ERROR_HANDLE, nullptr);
  ReportStartupProblem("halvek: cannot open the game window");
  SetStdHandle(STD_ERROR_HANDLE, saved);
  // Set before join, or the reader would go on polling until its deadline if no box had appeared.
  returned = true;
  reader.join();
  EXPECT_NE(shown.find(L"cannot open the game window"), std::wstring::npos);
  EXPECT_EQ(shown.find(L"halvek:"), std::wstring::npos) << "the box names the program already";
}

TEST(Win32SplashHost, TheBuiltInPictureIsAResourceOfTheProgram) {
  TWin32SplashHost host;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
#if !HALVEK_EMBED_SPLASH
  EXPECT_FALSE(host.FindResource("SPLASH_IMG", data, size)) << "built without the picture";
  GTEST_SKIP() << "built without the picture";
#endif
  ASSERT_TRUE(host.FindResource("SPLASH_IMG", data, size));
  // Compares sizes alone; the decoding below looks at the contents.
  EXPECT_EQ(size, std::filesystem::file_size(std::filesystem::path(HALVEK_SOURCE_DIR) / "assets" /
                                             "splash.png"));
  TBitmap picture;
  std::string error;
  ASSERT_TRUE(host.DecodePng(data, size, picture, error)) << error;
  EXPECT_EQ(picture.Width(), 960);
  EXPECT_EQ(picture.Height(), 540);
  EXPECT_FALSE(host.FindResource("NO_SUCH_IMG", data, size));
}

TEST(Win32SplashHost, FindsTheExecutableAndReadsFiles) {
  TWin32SplashHost host;
  const std::string exe = host.ExecutablePath();
  ASSERT_GT(exe.size(), 4u);
  EXPECT_EQ(exe.substr(exe.size() - 4), ".exe");
  EXPECT_NE(exe.find(":\\"), std::string::npos) << exe;
  EXPECT_TRUE(host.FileExists(exe));
  const std::string folder = exe.substr(0, exe.find_last_of('\\'));
  EXPECT_FALSE(host.FileExists(folder)) << "a folder is not a file";

  const std::string path = folder + "\\win32_splash_test.bin";
  {
    // The inner scope closes the stream, so the bytes are on file before they are read back. The
    // host's paths are UTF-8 and are widened here, because a narrow path would be taken in the
    // system's code page.
    std::ofstream out(std::filesystem::path(Utf8ToWide(path)), std::ios::binary);
    out << "PNG?";
  }
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(host.ReadFile(path, bytes, error)) << error;
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'P', 'N', 'G', '?'}));
  std::filesystem::remove(std::filesystem::path(Utf8ToWide(path)));
  EXPECT_FALSE(host.FileExists(path));
  EXPECT_FALSE(host.ReadFile(path, bytes, error));
  EXPECT_FALSE(error.empty());
}

// What a user may leave as splash.png: only a file on a disk, of a sane
// size, is read; a device or a pipe could block start-up or never end.
TEST(Win32SplashHost, DevicesPipesAndHugeFilesAreRefusedUnread) {
  TWin32SplashHost host;
  const std::string exe = host.ExecutablePath();
  const std::string huge = exe.substr(0, exe.find_last_of('\\')) + "\\win32_splash_huge.bin";
  {
    HANDLE file = CreateFileW(Utf8ToWide(huge).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end{};
    // 100 << 20 is 104857600, the size quoted in the expected message. Moving the end of the file
    // sets the length without writing that much data.
    end.QuadPart = 100 << 20;
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
  }
  // The process id keeps test runs going on at the same time from sharing a pipe name.
  const std::string pipe = "\\\\.\\pipe\\halvek-splash-" + std::to_string(GetCurrentProcessId());
  // The server end never writes, so a reader that waited for data from this pipe would get none.
  HANDLE server = CreateNamedPipeW(Utf8ToWide(pipe).c_str(), PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  struct TCase {
    std::string Path;
    const char* Reason;
  };
  const TCase cases[] = {{"NUL", "not a regular file"},
                         {pipe, "not a regular file"},
                         {huge, "file of 104857600 bytes is too large"}};
  for (const TCase& c : cases) {
    // Starts with contents, so that finding it empty shows a refused read clears the buffer.
    std::vector<std::uint8_t> bytes{1, 2, 3};
    std::string error;
    EXPECT_FALSE(host.ReadFile(c.Path, bytes, error)) << c.Path;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Path << ": " << error;
    EXPECT_TRUE(bytes.empty()) << c.Path;
  }
  CloseHandle(server);
  DeleteFileW(Utf8ToWide(huge).c_str());
}

TEST(Win32SplashHost, WithADisplayWindowsCanBeOpened) {
  std::string why;
  EXPECT_TRUE(DisplayUsable(why)) << why;
  EXPECT_EQ(why, "");
}

TEST(Win32Png, EncodingIsDeterministicAndDecodesToTheSamePixels) {
  TBitmap picture(37, 21);  // odd sizes: rows not a multiple of four bytes
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      // Neighbouring pixels differ, so shifted or swapped ones would show. Red reaches 36 * 7 =
      // 252 and green 20 * 11 = 220, both within a byte; the blue product reaches 720 and is
      // masked, giving 208.
      picture.Canvas().SetPixel(x, y, Rgb(x * 7, y * 11, (x * y) & 0xFF));
    }
  }
  std::vector<std::uint8_t> first, second;
  std::string error;
  ASSERT_TRUE(EncodePngWic(picture, first, error)) << error;
  ASSERT_TRUE(EncodePngWic(picture, second, error)) << error;
  EXPECT_EQ(first, second);
  TBitmap decoded;
  ASSERT_TRUE(DecodePngWic(first.data(), first.size(), decoded, error)) << error;
  ASSERT_EQ(decoded.Width(), 37);
  ASSERT_EQ(decoded.Height(), 21);
  // Compares the whole buffers, so any padding at the ends of rows must agree as well.
  EXPECT_EQ(std::vector<std::uint8_t>(decoded.Data(), decoded.Data() + decoded.SizeBytes()),
            std::vector<std::uint8_t>(picture.Data(), picture.Data() + picture.SizeBytes()));
}

TEST(Win32Png, BrokenBytesAreRefusedWithAReason) {
  TBitmap picture(8, 8);
  std::vector<std::uint8_t> good;
  std::string error;
  ASSERT_TRUE(EncodePngWic(picture, good, error)) << error;
  const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  const std::vector<std::uint8_t> garbage(100, 0x42);
  for (const std::vector<std::uint8_t>* bytes : {&truncated, &garbage}) {
    // Begins at 3 by 3, so a width of 0 afterwards shows that a failed decode empties the bitmap.
    TBitmap decoded(3, 3);
    // Cleared each time, so a reason left by the previous case cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(DecodePngWic(bytes->data(), bytes->size(), decoded, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(decoded.Width(), 0);
  }
  TBitmap decoded;
  EXPECT_FALSE(DecodePngWic(nullptr, 0, decoded, error));
  TBitmap empty;
  EXPECT_FALSE(EncodePngWic(empty, good, error));
}

}  // namespace
}  // namespace halvek
