#include "platform/win32/win32_host.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/win32/win32_splash.h"
#include "platform/win32/win32_stop.h"
#include "platform/win32/win32_waveout.h"

namespace halvek {

// The game's key codes are the system's own.
static_assert(vk::Return == VK_RETURN && vk::Control == VK_CONTROL && vk::Escape == VK_ESCAPE &&
              vk::Space == VK_SPACE && vk::Left == VK_LEFT && vk::Up == VK_UP &&
              vk::Right == VK_RIGHT && vk::Down == VK_DOWN && vk::F11 == VK_F11);

namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;
constexpr int kIconResource = 1;

// Calls into the game from a window procedure or the loop: a failure is
// reported and the program goes on; nothing may unwind through the system.
template <typename F>
bool Guarded(F&& call) {
  try {
    call();
    return true;
  } catch (const std::exception& e) {
    ReportWin32Problem(e.what());
  } catch (...) {
    ReportWin32Problem("unknown failure");
  }
  return false;
}

// Windows 10 1607 and later size the frame for the window's own DPI.
using TAdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using TDpiForWindow = UINT(WINAPI*)(HWND);

template <typename T>
T User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 != nullptr
             ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
             : nullptr;
}

void AdjustFrame(HWND window, RECT& rect) {
  static const auto adjustForDpi = User32Function<TAdjustForDpi>("AdjustWindowRectExForDpi");
  static const auto dpiForWindow = User32Function<TDpiForWindow>("GetDpiForWindow");
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  if (adjustForDpi != nullptr && dpiForWindow != nullptr) {
    adjustForDpi(&rect, style, FALSE, exStyle, dpiForWindow(window));
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
}

// A focus request carries the time of the last message the thread took.
// After a splash that closed by itself that message is seconds old, and the
// X server under Wine ignores a focus change older than its last one (the
// splash's going); so the thread takes a message of its own first.
void FreshenMessageTime(HWND window) {
  constexpr UINT kFresh = WM_APP;
  MSG msg;
  if (PostMessageW(window, kFresh, 0, 0)) PeekMessageW(&msg, window, kFresh, kFresh, PM_REMOVE);
}

}  // namespace

RECT PlaceInWorkArea(int clientWidth, int clientHeight, int frameWidth, int frameHeight,
                     const RECT& work) {
  const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
  const int roomWidth = std::max(workWidth - frameWidth, 1);
  const int roomHeight = std::max(workHeight - frameHeight, 1);
  int w = std::max(clientWidth, 1), h = std::max(clientHeight, 1);
  if (w > roomWidth || h > roomHeight) {
    // The side that runs out of room first sets the scale.
    const long long ww = w, hh = h;
    if (roomWidth * hh <= roomHeight * ww) {
      h = static_cast<int>(std::max(roomWidth * hh / ww, 1LL));
      w = roomWidth;
    } else {
      w = static_cast<int>(std::max(roomHeight * ww / hh, 1LL));
      h = roomHeight;
    }
  }
  const int outerWidth = w + frameWidth, outerHeight = h + frameHeight;
  const int left = std::max(work.left + (workWidth - outerWidth) / 2, work.left);
  const int top = std::max(work.top + (workHeight - outerHeight) / 2, work.top);
  return RECT{left, top, left + outerWidth, top + outerHeight};
}

TTimerPeriod::TTimerPeriod()
    : TTimerPeriod(WinMmFunction<TPeriodCall>("timeBeginPeriod"),
                   WinMmFunction<TPeriodCall>("timeEndPeriod")) {}

TTimerPeriod::TTimerPeriod(TPeriodCall begin, TPeriodCall end)
    : FEnd(end), FRaised(begin != nullptr && begin(1) == TIMERR_NOERROR) {}

TTimerPeriod::~TTimerPeriod() {
  // Only a raise that was granted is undone.
  if (FRaised && FEnd != nullptr) FEnd(1);
}

void ReportWin32Problem(const char* what) {
  char line[512];
  std::snprintf(line, sizeof line, "halvek: %s\n", what);
  // Never a box: the program goes on.
  WriteToStd(line, stderr, STD_ERROR_HANDLE);
  OutputDebugStringA(line);
}

TWin32Host::TWin32Host(HINSTANCE instance) : FInstance(instance) {
  WNDCLASSEXW wc{};
  if (!GetClassInfoExW(FInstance, kWindowClass, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TWin32Host::WindowProc;
    wc.hInstance = FInstance;
    // The game's icon group, in the sizes the system wants for the frame and
    // for the task bar; the stock application icon when there is none.
    wc.hIcon = static_cast<HICON>(
        LoadImageW(FInstance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    wc.hIconSm = static_cast<HICON>(LoadImageW(FInstance, MAKEINTRESOURCEW(kIconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    if (wc.hIcon == nullptr) wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    // No background brush: every pixel of the client area comes from a present.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
  }
}

TWin32Host::~TWin32Host() {
  KeepDisplayAwake(false);
  DestroyMainWindow();
  FreeScreen();
}

bool TWin32Host::CreateMainWindow(TWindowEvents& events) {
  if (FWindow != nullptr) return false;
  FEvents = &events;
  FClosePosted = false;
  FQuitReceived = false;
  // WM_NCCREATE stores the handle, so WM_CREATE can already run FormCreate.
  HWND window = CreateWindowExW(kExStyle, kWindowClass, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                1024, 768, nullptr, nullptr, FInstance, this);
  if (window == nullptr) {
    FEvents = nullptr;
    return false;
  }
  return true;
}

void TWin32Host::Show(int showCommand) {
  if (FWindow == nullptr) return;
  // What is held now was pressed for the splash (the Escape that closed it
  // would quit the game at once), not for the game.
  LatchHeldKeys();
  // Showing it activates it, so the focus request goes out from here.
  FreshenMessageTime(FWindow);
  ShowWindow(FWindow, showCommand);
  UpdateWindow(FWindow);
  TakeForeground();
}

void TWin32Host::LatchHeldKeys() {
  FPads.Poll(GetTickCount64());
  FHeldKeys.LatchHeld([this](int virtualKey) {
    return KeyHeldNow(virtualKey) || (TXInputPads::Drives(virtualKey) && FPads.HeldNow(virtualKey));
  });
}

void TWin32Host::TakeForeground() {
  // The splash, the last window in the foreground, left that right to this
  // process (AllowSetForegroundWindow), so the request is granted even when
  // another program was activated in between.
  SetForegroundWindow(FWindow);
  SetFocus(FWindow);
}

bool TWin32Host::FillMonitor() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(FWindow, MONITOR_DEFAULTTONEAREST), &monitor))
    return false;
  const RECT& screen = monitor.rcMonitor;
  SetWindowPos(FWindow, HWND_TOP, screen.left, screen.top, screen.right - screen.left,
               screen.bottom - screen.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  return true;
}

void TWin32Host::ToggleFullscreen() {
  if (FWindow == nullptr) return;
  if (!FFullscreen) {
    FWindowedPlacement.length = sizeof FWindowedPlacement;
    if (!GetWindowPlacement(FWindow, &FWindowedPlacement)) return;
    FWindowedStyle = GetWindowLongPtrW(FWindow, GWL_STYLE);
    SetWindowLongPtrW(FWindow, GWL_STYLE, (FWindowedStyle & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    FFullscreen = FillMonitor();
    if (!FFullscreen) SetWindowLongPtrW(FWindow, GWL_STYLE, FWindowedStyle);
  } else {
    FFullscreen = false;
    SetWindowLongPtrW(FWindow, GWL_STYLE, FWindowedStyle);
    SetWindowPlacement(FWindow, &FWindowedPlacement);
    SetWindowPos(FWindow, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  // Whether or not the size changed, the next picture fits the window as it
  // is now.
  if (FEvents != nullptr) Guarded([&] { FEvents->FormResize(); });
}

void TWin32Host::DestroyMainWindow() {
  if (FWindow == nullptr) return;
  DestroyWindow(FWindow);
  FEvents = nullptr;
  // Take our own WM_QUIT out of the thread's queue, so that nothing run
  // later on this thread finds it.
  MSG msg;
  if (!FQuitReceived && PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    FQuitReceived = true;
    FExitCode = static_cast<int>(msg.wParam);
  }
}

LRESULT CALLBACK TWin32Host::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWin32Host* host = nullptr;
  if (msg == WM_NCCREATE) {
    host = static_cast<TWin32Host*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
    host->FWindow = window;
  } else {
    host = reinterpret_cast<TWin32Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (host == nullptr) return DefWindowProcW(window, msg, wParam, lParam);
  return host->HandleMessage(msg, wParam, lParam);
}

LRESULT TWin32Host::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND window = FWindow;
  switch (msg) {
    case WM_CREATE: {
      if (FEvents != nullptr) Guarded([&] { FEvents->FormCreate(); });
      return 0;
    }
    case WM_DESTROY:
      if (FEvents != nullptr) Guarded([&] { FEvents->FormDestroy(); });
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      FWindow = nullptr;
      FEvents = nullptr;
      FIdleInstalled = false;
      return DefWindowProcW(window, msg, wParam, lParam);
    case WM_SIZE:
      if (FEvents != nullptr) Guarded([&] { FEvents->FormResize(); });
      return 0;
    case WM_DISPLAYCHANGE:
      // The system leaves a borderless window at the old screen's size.
      if (FFullscreen) FillMonitor();
      break;
    case WM_SETFOCUS:
      // Back from another window (a message box closed with Escape or
      // Enter, another game quit with Escape): that key is still down.
      LatchHeldKeys();
      break;
    case WM_PAINT: {
      // Validate the region whatever happens, or the system keeps asking.
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      if (FEvents != nullptr) Guarded([&] { FEvents->FormPaint(); });
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      LRESULT result = 1;
      if (FEvents != nullptr) Guarded([&] { result = FEvents->WMEraseBkgnd(); });
      return result;
    }
    case WM_SYSCOMMAND:
      // Alt or F10 alone would park the game in the window menu's loop.
      if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0) return 0;
      break;
    // Bit 30 of lParam: the key was already down (auto-repeat); bit 29: Alt is.
    case WM_KEYDOWN:
      if (wParam == VK_F11) {
        if (!(lParam & (1 << 30))) ToggleFullscreen();
        return 0;
      }
      break;
    case WM_SYSKEYDOWN:
      if (wParam == VK_RETURN && (lParam & (1 << 29))) {
        // That Return is the toggle's, not the game's fire key.
        FHeldKeys.Latch(VK_RETURN);
        if (!(lParam & (1 << 30))) ToggleFullscreen();
        return 0;
      }
      break;
    case WM_SYSCHAR:
      // The system would beep at an Alt+Enter that no menu takes.
      if (wParam == VK_RETURN) return 0;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      FHeldKeys.Release(static_cast<int>(wParam));
      break;
    default:
      break;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

int TWin32Host::Run() {
  for (;;) {
    if (StopRequested()) CloseWindow();
    if (!PumpMessages()) return FExitCode;
    if (FIdleInstalled && FEvents != nullptr && FWindow != nullptr && !FClosePosted) {
      bool done = true;
      // A frame that fails still asks for the next one.
      if (!Guarded([&] { FEvents->AppIdle(done); }) || !done) continue;
    }
    WaitMessage();
  }
}

bool TWin32Host::PumpMessages() {
  if (FQuitReceived) return false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      FQuitReceived = true;
      FExitCode = static_cast<int>(msg.wParam);
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void TWin32Host::SetCaption(const char* caption) {
  if (FWindow == nullptr || caption == nullptr) return;
  wchar_t wide[256];
  if (MultiByteToWideChar(CP_UTF8, 0, caption, -1, wide, 256) == 0) wide[0] = L'\0';
  SetWindowTextW(FWindow, wide);
}

void TWin32Host::SetClientSize(int width, int height) {
  if (FWindow == nullptr) return;
  FClientWidth = width > 0 ? width : 1;
  FClientHeight = height > 0 ? height : 1;
  RECT rect{0, 0, FClientWidth, FClientHeight};
  AdjustFrame(FWindow, rect);
  SetWindowPos(FWindow, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Host::CenterOnScreen() {
  if (FWindow == nullptr) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(FWindow, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  // From the size asked for, not the window's: the system may already have
  // cut a window taller than the screen down, and with it the shape.
  RECT frame{0, 0, FClientWidth, FClientHeight};
  AdjustFrame(FWindow, frame);
  const int frameWidth = (frame.right - frame.left) - FClientWidth;
  const int frameHeight = (frame.bottom - frame.top) - FClientHeight;
  const RECT place =
      PlaceInWorkArea(FClientWidth, FClientHeight, frameWidth, frameHeight, monitor.rcWork);
  SetWindowPos(FWindow, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Host::GetClientSize(int& width, int& height) const {
  width = height = 0;
  if (FWindow == nullptr || IsIconic(FWindow)) return;
  RECT rect;
  if (!GetClientRect(FWindow, &rect)) return;
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
}

bool TWin32Host::IsFocused() const {
  return FWindow != nullptr && GetFocus() == FWindow;
}

void TWin32Host::CloseWindow() {
  if (FWindow == nullptr || FClosePosted) return;
  FClosePosted = true;
  PostMessageW(FWindow, WM_CLOSE, 0, 0);
}

bool TWin32Host::LockScreen(int width, int height, TSurface32& surface) {
  if (FWindow == nullptr || width <= 0 || height <= 0) return false;
  if (FMemoryDC == nullptr) {
    FMemoryDC = CreateCompatibleDC(nullptr);
    if (FMemoryDC == nullptr) return false;
  }
  if (FDib == nullptr || FDibWidth != width || FDibHeight != height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(FMemoryDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr || bits == nullptr) return false;
    HGDIOBJ previous = SelectObject(FMemoryDC, dib);
    if (FDib != nullptr) {
      DeleteObject(FDib);
    } else {
      FOldBitmap = previous;
    }
    FDib = dib;
    FBits = static_cast<std::uint32_t*>(bits);
    FDibWidth = width;
    FDibHeight = height;
    FKept = false;
    ++FScreenAllocations;
  }
  // The last copy out of the DIB must be done before we write into it.
  GdiFlush();
  // B, G, R, unused: a little-endian 0x00RRGGBB word per pixel.
  surface.Pixels = FBits;
  surface.Width = width;
  surface.Height = height;
  surface.Pitch = width;
  surface.Kept = FKept;
  FLocked = true;
  return true;
}

void TWin32Host::PresentScreen(const TScreenDamage& damage) {
  if (!FLocked) return;
  FLocked = false;
  FKept = true;
  if (FWindow == nullptr || FDib == nullptr) return;
  // Nothing changed: the window already shows the frame.
  if (!damage.Whole && damage.Count == 0) {
    ++FPresentCount;
    return;
  }
  HDC target = GetDC(FWindow);
  if (target == nullptr) return;
  if (damage.Whole) {
    BitBlt(target, 0, 0, FDibWidth, FDibHeight, FMemoryDC, 0, 0, SRCCOPY);
    FPixelsPresented += static_cast<long long>(FDibWidth) * FDibHeight;
  } else {
    for (int i = 0; i < damage.Count; ++i) {
      const TScreenRect& r = damage.Rects[i];
      BitBlt(target, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, FMemoryDC, r.Left, r.Top,
             SRCCOPY);
      FPixelsPresented += static_cast<long long>(r.Right - r.Left) * (r.Bottom - r.Top);
    }
  }
  ReleaseDC(FWindow, target);
  ++FPresentCount;
}

void TWin32Host::FreeScreen() {
  if (FMemoryDC != nullptr) {
    if (FOldBitmap != nullptr) SelectObject(FMemoryDC, FOldBitmap);
    DeleteDC(FMemoryDC);
  }
  if (FDib != nullptr) DeleteObject(FDib);
  FMemoryDC = nullptr;
  FDib = nullptr;
  FOldBitmap = nullptr;
  FBits = nullptr;
  FDibWidth = FDibHeight = 0;
  FLocked = false;
  FKept = false;
}

bool TWin32Host::KeyHeldNow(int virtualKey) const {
  return (static_cast<unsigned short>(GetAsyncKeyState(virtualKey)) & 0x8000u) != 0;
}

bool TWin32Host::IsKeyDown(int virtualKey) const {
  bool held = KeyHeldNow(virtualKey);
  // The system has the key down as soon as it is pressed, the toggle's
  // message comes later: a Return with Alt held is the toggle's already.
  if (virtualKey == VK_RETURN && held && KeyHeldNow(VK_MENU)) FHeldKeys.Latch(VK_RETURN);
  // Controllers count only while the window has the focus, as on SDL.
  if (TXInputPads::Drives(virtualKey) && IsFocused())
    held = FPads.Held(virtualKey, GetTickCount64()) || held;
  return FHeldKeys.Filter(virtualKey, held);
}

void TWin32Host::KeepDisplayAwake(bool awake) {
  if (awake == FDisplayKeptAwake || FSetExecutionState == nullptr) return;
  FDisplayKeptAwake = awake;
  FSetExecutionState(awake ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
}

std::int64_t TWin32Host::QueryFrequency() const {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

std::int64_t TWin32Host::QueryCounter() const {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

void TWin32Host::SleepMs(int ms) {
  Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

TWaveOutDevice* TWin32Host::OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                                        void* instance) {
  return OpenWin32WaveOut(format, proc, instance);
}

}  // namespace halvek
