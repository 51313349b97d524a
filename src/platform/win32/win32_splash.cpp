/*
 * Puts a splash form on screen in a borderless topmost window and runs it as a modal loop until
 * the form has a ModalResult. ShowModal creates the window, ComposeFrame draws picture and title
 * once into a memory bitmap, and WindowProc copies that bitmap on each paint and turns keys and
 * clicks into calls on the form. The form pointer and the frame are shared between them and exist
 * only while ShowModal runs. The rest serves start-up: resources, files, UTF-8 conversion, a
 * display probe, and problem reports that go to a standard stream or, failing that, a message box.
 */
#include "platform/win32/win32_splash.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/win32/win32_png.h"
#include "platform/win32/win32_stop.h"
#include "splash/splash.h"

namespace halvek {

namespace {

using TDpiForWindow = UINT(WINAPI*)(HWND);

// GetDpiForWindow is looked up at run time, once, because older Windows versions lack it and a
// direct import would keep the program from loading there. Without it, or when it answers 0, the
// DPI of the whole screen serves, and 96 if even that is not positive.
UINT DpiOf(HWND window) {
  static const auto dpiForWindow = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 != nullptr ? reinterpret_cast<TDpiForWindow>(reinterpret_cast<void*>(
                                   GetProcAddress(user32, "GetDpiForWindow")))
                             : nullptr;
  }();
  if (dpiForWindow != nullptr) {
    const UINT dpi = dpiForWindow(window);
    if (dpi != 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// GetKeyState sets the high bit, hence a negative value, for a key that is down. It reports the
// keyboard as of the message being handled, so the modifiers belong to the key press that is
// passed on.
TShiftState CurrentShift() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  return s;
}

COLORREF ColorRef(TColor c) {
  return RGB(RedOf(c), GreenOf(c), BlueOf(c));
}

// Text for a system error code, fit for the end of a report line: trailing line breaks, spaces and
// full stops go, so "Access is denied.\r\n" becomes "Access is denied". A code the system has no
// text for gives "error " and the number.
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer, so it has to go back through LocalFree. Inserts are ignored
  // because some messages hold placeholders such as %1 and there are no arguments to fill them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(code);
  return WideToUtf8(message);
}

// Why a window could not be made. Without any display (Wine with no X
// server) the system sets no error at all, or (Wine 10) calls the missing
// desktop an invalid window handle: a window with no parent has no other.
std::string WindowFailure(DWORD code) {
  return code == 0 || code == ERROR_INVALID_WINDOW_HANDLE ? std::string("no display")
                                                          : SystemMessage(code);
}

// Owns a file handle and closes it on every return path. INVALID_HANDLE_VALUE, which CreateFileW
// returns on failure, is the one value it leaves alone.
class THandle {
 public:
  explicit THandle(HANDLE h) : FHandle(h) {}
  ~THandle() {
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return FHandle; }

 private:
  HANDLE FHandle;
};

}  // namespace

// The first call measures, the second converts. The length is passed explicitly, so no terminator
// is counted and embedded zeros survive. Empty text returns early because the API treats a length
// of 0 as an error; a failed measurement also gives an empty string.
std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  }
  return wide;
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n,
                        nullptr, nullptr);
  }
  return narrow;
}

TWin32SplashHost::TWin32SplashHost(HINSTANCE instance) : FInstance(instance) {}

// Finds an RCDATA resource by name in the module FInstance. The pointer handed out leads into the
// loaded module itself: nothing is copied, the caller must not free it, and it holds as long as
// the module stays loaded. On false, data and size are untouched.
bool TWin32SplashHost::FindResource(const char* name, const std::uint8_t*& data,
                                    std::size_t& size) {
  const std::wstring wide = Utf8ToWide(name != nullptr ? name : "");
  HRSRC found = FindResourceW(FInstance, wide.c_str(), RT_RCDATA);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(FInstance, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return false;
  data = static_cast<const std::uint8_t*>(bytes);
  size = SizeofResource(FInstance, found);
  return true;
}

std::string TWin32SplashHost::ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A path that fits returns its length without the terminator, so n is below the buffer size; a
    // truncated one returns the full size. The buffer then doubles from 260 through 520 and 1040
    // up to 33280, and if that is still too small the path is given up as empty.
    if (n < path.size()) {
      path.resize(n);
      return WideToUtf8(path);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

bool TWin32SplashHost::FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
  // A directory of that name does not count as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads a whole file into bytes. On false, bytes is empty; on true it holds what was actually
// read, which may be less than the size first reported.
bool TWin32SplashHost::ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                                std::string& error) {
  bytes.clear();
  const THandle file(CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    error = SystemMessage(GetLastError());
    return false;
  }
  // Only a file on a disk: a pipe or a device could block start-up or never
  // end, and its size means nothing.
  const bool onDisk = GetFileType(file.Get()) == FILE_TYPE_DISK;
  LARGE_INTEGER length{};
  if (onDisk && !GetFileSizeEx(file.Get(), &length)) {
    error = SystemMessage(GetLastError());
    return false;
  }
  // Asked before any memory is set aside for the contents. For something not on a disk the length
  // was never queried and goes in as 0.
  if (!SplashFileReadable(
          onDisk, static_cast<std::uint64_t>(std::max<LONGLONG>(length.QuadPart, 0)), error)) {
    return false;
  }
  bytes.resize(static_cast<std::size_t>(length.QuadPart));
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    // The leading :: picks the Windows function; without it the name would mean this method. One
    // call may deliver less than asked, so the loop continues at done until the buffer is full or
    // a read yields nothing.
    if (!::ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                    nullptr)) {
      error = SystemMessage(GetLastError());
      bytes.clear();
      return false;
    }
    if (got == 0) break;  // shorter than it said
    done += got;
  }
  bytes.resize(done);
  return true;
}

bool TWin32SplashHost::DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                                 std::string& error) {
  return DecodePngWic(data, size, picture, error);
}

void TWin32SplashHost::ReportProblem(const std::string& line) {
  ReportStartupProblem(line);
}

// Tells whether a standard handle is connected to anything. A windowed program started from the
// desktop often has none, and text written there would vanish unnoticed.
bool StderrLeadsSomewhere(HANDLE stderrHandle) {
  if (stderrHandle == nullptr || stderrHandle == INVALID_HANDLE_VALUE) return false;
  return GetFileType(stderrHandle) != FILE_TYPE_UNKNOWN;
}

// The stream and stdHandleId must name the same output, as the handle is tested and the stream
// written. The flush matters for the result: fputs may only fill a buffer, so a full disk can show
// up as late as fflush.
bool WriteToStd(const std::string& text, std::FILE* stream, DWORD stdHandleId) {
  if (!StderrLeadsSomewhere(GetStdHandle(stdHandleId))) return false;
  const bool written = std::fputs(text.c_str(), stream) >= 0;
  return std::fflush(stream) == 0 && written && std::ferror(stream) == 0;
}

// The box appears only when the handle leads nowhere; a write that fails on a connected handle
// returns false without one. MessageBoxW blocks until it is dismissed, and that path returns true.
// An empty boxText means the box shows text itself.
bool WriteOrShow(const std::string& text, std::FILE* stream, DWORD stdHandleId, UINT icon,
                 std::string_view boxText) {
  if (StderrLeadsSomewhere(GetStdHandle(stdHandleId))) return WriteToStd(text, stream, stdHandleId);
  const std::string shown(boxText.empty() ? std::string_view(text) : boxText);
  MessageBoxW(nullptr, Utf8ToWide(shown).c_str(), L"HALVEK", MB_OK | icon | MB_SETFOREGROUND);
  return true;
}

void ReportStartupProblem(const std::string& line) {
  const std::string text = line + "\n";
  OutputDebugStringA(text.c_str());
  // The box already carries the program's name as its title, so "halvek: cannot draw the splash
  // screen" appears there without the prefix. The stream and the debugger get the full line.
  constexpr std::string_view prefix = "halvek: ";
  std::string_view shown = line;
  if (shown.substr(0, prefix.size()) == prefix) shown.remove_prefix(prefix.size());
  WriteOrShow(text, stderr, STD_ERROR_HANDLE, MB_ICONERROR | MB_TOPMOST, shown);
}

HFONT CreateTitleFont(const TSplashFont& font, UINT dpi) {
  // Points to pixels: 24 points at 96 DPI give 24 * 96 / 72 = 32. The minus sign asks for a
  // character height of 32, where a positive value would mean the cell height including internal
  // leading.
  return CreateFontW(-MulDiv(font.Size, static_cast<int>(dpi), 72), 0, 0, 0,
                     font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, Utf8ToWide(font.Name).c_str());
}

// Only the height follows the DPI, as the font does; left and width stay as they are. The band
// moves up when it would pass the lower edge, but not above 0. A label 40 high at top 250 in a
// client height of 300 becomes 60 high at 144 DPI, so its top moves to 240.
TSplashRect ScaledTitleBand(const TSplashLabel& label, int clientHeight, UINT dpi) {
  const int height = MulDiv(label.Height, static_cast<int>(dpi), 96);
  const int top = std::max(std::min(label.Top, clientHeight - height), 0);
  return {label.Left, top, label.Left + label.Width, top + height};
}

// Draws the form into a 32-bit bitmap that WM_PAINT can copy. It may return false halfway with
// some objects already made; FreeFrame, which ShowModal calls in either case, releases whatever
// exists.
bool TWin32SplashHost::ComposeFrame(TSplashForm& form, HWND window) {
  TBitmap picture;
  PaintSplash(form, picture);
  const int w = picture.Width(), h = picture.Height();
  if (w <= 0 || h <= 0) return false;
  FFrameDC = CreateCompatibleDC(nullptr);
  if (FFrameDC == nullptr) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A negative height makes the bitmap top-down, so row y starts at y * w, in the same order as
  // the picture's rows.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  FFrame = CreateDIBSection(FFrameDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (FFrame == nullptr || bits == nullptr) return false;
  // The bitmap that came with the DC is kept, since FreeFrame must put it back before the new one
  // can be deleted.
  FOldBitmap = SelectObject(FFrameDC, FFrame);
  FFrameBits = static_cast<std::uint32_t*>(bits);
  FFrameWidth = w;
  FFrameHeight = h;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = picture.Row(y);
    std::uint32_t* out = FFrameBits + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x, in += 3) {
      // Three bytes with blue first become one 32-bit pixel with blue lowest: 0x11, 0x22, 0x33
      // give 0x00332211.
      out[x] = (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[1]} << 8) | in[0];
    }
  }

  // The title label, over the picture, clipped to its own bounds as a
  // label control is.
  const TSplashLabel& label = form.FLblTitle;
  const TSplashFont& font = label.Font;
  const UINT dpi = DpiOf(window);
  const TSplashRect band = ScaledTitleBand(label, form.ClientHeight, dpi);
  HFONT face = CreateTitleFont(font, dpi);
  HGDIOBJ oldFont = face != nullptr ? SelectObject(FFrameDC, face) : nullptr;
  SetTextColor(FFrameDC, ColorRef(font.Color));
  if (label.Transparent) {
    SetBkMode(FFrameDC, TRANSPARENT);
  } else {
    SetBkMode(FFrameDC, OPAQUE);
    SetBkColor(FFrameDC, ColorRef(form.Color));
  }
  RECT bounds{band.Left, band.Top, band.Right, band.Bottom};
  UINT format = DT_TOP | DT_NOPREFIX;
  if (label.Alignment == taCenter) format |= DT_CENTER;
  if (label.Alignment == taRightJustify) format |= DT_RIGHT;
  const std::wstring caption = Utf8ToWide(label.Caption);
  // DrawTextW clips to bounds because DT_NOCLIP is not among the flags, and DT_NOPREFIX keeps an
  // ampersand in the caption from turning into an underline.
  DrawTextW(FFrameDC, caption.c_str(), static_cast<int>(caption.size()), &bounds, format);
  // A font must not be deleted while selected into a DC, so the old one goes back first.
  if (oldFont != nullptr) SelectObject(FFrameDC, oldFont);
  if (face != nullptr) DeleteObject(face);
  // GDI may batch its drawing; this makes sure the text has reached the bitmap's memory before
  // anything reads the pixels directly.
  GdiFlush();
  return true;
}

// Order matters: the old bitmap returns to the DC, the DC goes, and only then the bitmap, which
// cannot be deleted while selected. Everything is reset afterwards, so a second call does nothing
// and a later ShowModal starts afresh.
void TWin32SplashHost::FreeFrame() {
  if (FFrameDC != nullptr) {
    if (FOldBitmap != nullptr) SelectObject(FFrameDC, FOldBitmap);
    DeleteDC(FFrameDC);
  }
  if (FFrame != nullptr) DeleteObject(FFrame);
  FFrameDC = nullptr;
  FFrame = nullptr;
  FOldBitmap = nullptr;
  FFrameBits = nullptr;
  FFrameWidth = FFrameHeight = 0;
}

// The host pointer travels as the creation parameter and is stored at WM_NCCREATE. Messages that
// come earlier, or while no form is attached, get the default handling.
LRESULT CALLBACK TWin32SplashHost::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* host = reinterpret_cast<TWin32SplashHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  TSplashForm* form = host != nullptr ? host->FForm : nullptr;
  if (form == nullptr) return DefWindowProcW(window, msg, wParam, lParam);
  switch (msg) {
    case WM_ERASEBKGND:
      // Claims the background is erased, so it does not flash before WM_PAINT covers it.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (host->FFrameDC != nullptr) {
        BitBlt(dc, 0, 0, host->FFrameWidth, host->FFrameHeight, host->FFrameDC, 0, 0, SRCCOPY);
      } else {
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      // Key preview: the form sees every key.
      form->KeyDown(static_cast<int>(wParam), CurrentShift());
      return 0;
    case WM_SYSKEYDOWN:
      form->KeyDown(static_cast<int>(wParam), CurrentShift());
      break;  // Alt+F4 still closes
    case WM_LBUTTONDOWN:
      host->FPressed = true;
      // With the capture, the release arrives here even when the mouse has left the window, so a
      // press dragged outside is ended properly.
      SetCapture(window);
      return 0;
    case WM_LBUTTONUP: {
      // A click is a press and a release on the window.
      const bool pressed = host->FPressed;
      host->FPressed = false;
      if (GetCapture() == window) ReleaseCapture();
      RECT client;
      GetClientRect(window, &client);
      // The signed macros are needed because captured coordinates can be negative, left of or
      // above the window; PtInRect then rejects the click.
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (pressed && PtInRect(&client, p)) form->Click(p.x, p.y);
      return 0;
    }
    case WM_CAPTURECHANGED:
      host->FPressed = false;
      return 0;
    case WM_CLOSE:
      // Only sets the result and does not destroy the window. The loop in ShowModal sees it, and
      // the cleanup there runs in its usual order.
      form->ModalResult = mrCancel;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// Returns once the form has a result, or after a report when the class or the window cannot be
// made; in that case the form's ModalResult is left as it was.
void TWin32SplashHost::ShowModal(TSplashForm& form) {
  WNDCLASSEXW wc{};
  // A window class stays registered for the life of the process, so a second splash finds it here
  // and must not register it again.
  if (!GetClassInfoExW(FInstance, kWindowClass, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TWin32SplashHost::WindowProc;
    wc.hInstance = FInstance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0) {
      ReportProblem("halvek: cannot show the splash screen: " + WindowFailure(GetLastError()));
      return;
    }
  }
  // The window styles below are fixed to match these form constants; changing one of them stops
  // the build until the styles follow.
  static_assert(TSplashForm::BorderStyle == bsNone && TSplashForm::FormStyle == fsStayOnTop &&
                TSplashForm::Position == poScreenCenter);
  const DWORD style = WS_POPUP;
  const DWORD exStyle = WS_EX_TOPMOST;
  RECT frame{0, 0, form.ClientWidth, form.ClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // In the middle of the primary monitor.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  const POINT origin{0, 0};
  GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& screen = monitor.rcMonitor;
  // Centred on the whole monitor, task bar included: 640 wide on a monitor of 1920 starts at (1920
  // - 640) / 2 = 640 from its left edge.
  const int x = screen.left + ((screen.right - screen.left) - w) / 2;
  const int y = screen.top + ((screen.bottom - screen.top) - h) / 2;
  // Set before the window exists, because CreateWindowExW already sends messages to WindowProc
  // while it runs.
  FForm = &form;
  FPressed = false;
  // GetClassInfoExW above leaves its own error behind.
  SetLastError(0);
  HWND window = CreateWindowExW(exStyle, kWindowClass, kCaption, style, x, y, w, h, nullptr,
                                nullptr, FInstance, this);
  if (window == nullptr) {
    FForm = nullptr;
    ReportProblem("halvek: cannot show the splash screen: " + WindowFailure(GetLastError()));
    return;
  }
  // Drawn before the window is shown, so the first paint has its frame. A failure is reported but
  // does not end the splash: the loop still runs and the form's timer can finish it.
  if (!ComposeFrame(form, window)) ReportProblem("halvek: cannot draw the splash screen");
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  SetForegroundWindow(window);
  SetFocus(window);
  if (OnShown) OnShown(window);

  bool quit = false;
  WPARAM quitCode = 0;
  while (form.ModalResult == mrNone) {
    if (StopRequested()) {
      form.ModalResult = mrCancel;
      break;
    }
    form.TimerTick(TickMs());
    if (form.ModalResult != mrNone) break;
    // Wake for the timer, and now and then for the tests' look.
    const DWORD wait = std::clamp<DWORD>(form.MsUntilTimer(TickMs()), 1, 50);
    // MWMO_INPUTAVAILABLE makes the wait return for input that is already queued but was seen by
    // an earlier call; otherwise such a message could sit until the timeout.
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    // Stops as soon as a message has given the form a result; what is still queued is left for
    // later loops of this thread.
    while (form.ModalResult == mrNone && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Asked to end the program: the splash goes, the request stays.
        quit = true;
        quitCode = msg.wParam;
        form.ModalResult = mrCancel;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (OnLoop) OnLoop(window);
  }
  // The foreground goes elsewhere with this window, and a program that is
  // not in the foreground may not take it back; the game window comes next
  // and must, so the right is kept for this process while the splash has it.
  if (GetForegroundWindow() == window) AllowSetForegroundWindow(GetCurrentProcessId());
  // The window goes first, while the form and the frame its messages may use are still there.
  DestroyWindow(window);
  FForm = nullptr;
  FreeFrame();
  // PeekMessageW took WM_QUIT off the queue, so it is posted again with its own exit code for the
  // next message loop to find.
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

// Tries a tiny window of the built-in STATIC class, which needs no registration and is not made
// visible. The error is cleared first so that a failure which sets none reads as 0, which
// WindowFailure reports as "no display". why is written only on false.
bool DisplayUsable(std::string& why) {
  SetLastError(0);
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr) {
    why = WindowFailure(GetLastError());
    return false;
  }
  DestroyWindow(probe);
  return true;
}

// False means the splash ended with mrCancel, which ShowModal sets for a stop request or WM_QUIT
// and WindowProc for a closed window; any other result lets the program go on.
bool ShowWin32Splash(const char* AGameTitle, const char* AVersion, std::uint32_t ADurationMs) {
  TWin32SplashHost host;
  return ShowSplash(host, AGameTitle, AVersion, ADurationMs) != mrCancel;
}

}  // namespace halvek
