// The Windows host with a real window (under Wine: on the X server the test
// script starts). Nothing here depends on the keyboard focus or on keys that
// reach the window: where the game reads them, a fake answers instead.
#include "platform/win32/win32_host.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/form.h"
#include "platform/win32/win32_waveout.h"

namespace halvek {
namespace {

// The real window, clock and surface; focus, the keyboard and the sound card
// faked. Keys are what the system reports, before the host's own rules.
class TFakeInputHost : public TWin32Host {
 public:
  bool Focused = false;
  bool Keys[256] = {};
  bool IsFocused() const override { return Focused; }
  bool KeyHeldNow(int virtualKey) const override { return Keys[virtualKey & 0xFF]; }
  TWaveOutDevice* OpenWaveOut(const TWaveFormat&, TWaveOutProc, void*) override { return nullptr; }
};

// Passes every event on to the form and lets a test step in after it.
class TRecordingEvents : public TWindowEvents {
 public:
  explicit TRecordingEvents(TForm1& form) : Form(form) {}

  void FormCreate() override {
    Log += "create;";
    Form.FormCreate();
  }
  void FormDestroy() override {
    Log += "destroy;";
    Form.FormDestroy();
    if (AfterDestroy) AfterDestroy();
  }
  void FormResize() override {
    ++Resizes;
    Form.FormResize();
  }
  void FormPaint() override {
    ++Paints;
    Form.FormPaint();
  }
  int WMEraseBkgnd() override { return Form.WMEraseBkgnd(); }
  void AppIdle(bool& Done) override {
    ++Frames;
    if (BeforeFrame) BeforeFrame(Frames);
    Form.AppIdle(Done);
  }

  TForm1& Form;
  std::string Log;
  int Resizes = 0, Paints = 0, Frames = 0;
  std::function<void()> AfterDestroy;
  std::function<void(int)> BeforeFrame;
};

class Win32HostWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(host);
    events = std::make_unique<TRecordingEvents>(*form);
    ASSERT_TRUE(host.CreateMainWindow(*events)) << "CreateWindowEx failed: " << GetLastError();
    window = host.Window();
  }
  void TearDown() override { host.DestroyMainWindow(); }

  // Fills the back buffer with one colour, so the presented picture shows
  // where the playfield went.
  void PaintBackBuffer(TColor c) {
    TBitmap& b = *form->FBackBuffer;
    b.Canvas().BrushColor = c;
    b.Canvas().FillRect(0, 0, b.Width(), b.Height());
  }
  std::uint32_t ScreenPixel(int x, int y) const {
    return host.ScreenBits()[static_cast<std::size_t>(y) * host.ScreenWidth() + x];
  }
  // One turn of the loop by hand: the pending messages, then a frame.
  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) {
      host.PumpMessages();
      bool done = true;
      if (host.Window() != nullptr) form->AppIdle(done);
    }
  }
  RECT MonitorRect() const {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcMonitor;
  }
  // Runs the loop to its end with a time limit; the exit code or -1.
  int RunWithTimeout(UINT ms) {
    const UINT_PTR timer = SetTimer(nullptr, 0, ms, &Expire);
    expired = false;
    const int code = host.Run();
    KillTimer(nullptr, timer);
    return expired ? -1 : code;
  }
  static void CALLBACK Expire(HWND, UINT, UINT_PTR, DWORD) {
    expired = true;
    PostQuitMessage(-1);
  }

  TFakeInputHost host;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TRecordingEvents> events;
  HWND window = nullptr;
  static inline bool expired = false;
};

TEST_F(Win32HostWindow, CreateGivesACentredResizableWindowWithA1024x768ClientArea) {
  EXPECT_EQ(events->Log, "create;");
  RECT client;
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right - client.left, 1024);
  EXPECT_EQ(client.bottom - client.top, 768);
  int w = 0, h = 0;
  host.GetClientSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);

  RECT frame;
  ASSERT_TRUE(GetWindowRect(window, &frame));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT& work = monitor.rcWork;
  EXPECT_NEAR(frame.left - work.left, work.right - frame.right, 1);
  EXPECT_NEAR(frame.top - work.top, work.bottom - frame.bottom, 1);

  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  wchar_t caption[64] = {};
  GetWindowTextW(window, caption, 64);
  EXPECT_EQ(std::wstring(caption).rfind(L"HALVEK", 0), 0u) << "caption";
  EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND), 0);
  EXPECT_TRUE(host.IdleInstalled());
  // The resize that sizing the window raises came before the bitmaps.
  EXPECT_EQ(host.PresentCount(), 0);
}

TEST_F(Win32HostWindow, PresentsIntoTheDibWithBlackBarsAtAnySize) {
  struct TCase {
    int Width, Height, Left, Top, Right, Bottom;
  };
  const TCase cases[] = {
      {1024, 768, 0, 0, 1024, 768},
      {1920, 1080, 240, 0, 1680, 1080},
      {800, 800, 0, 100, 800, 700},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    PaintBackBuffer(0xFFFFFF);
    const int presents = host.PresentCount();
    // Sizing the window raises WM_SIZE, which presents through FormResize.
    host.SetClientSize(c.Width, c.Height);
    host.PumpMessages();
    if (c.Width != 1024) {
      EXPECT_GT(host.PresentCount(), presents);
    } else {
      form->PresentFrame();
    }
    ASSERT_EQ(host.ScreenWidth(), c.Width);
    ASSERT_EQ(host.ScreenHeight(), c.Height);
    int w = 0, h = 0;
    host.GetClientSize(w, h);
    ASSERT_EQ(w, c.Width);
    ASSERT_EQ(h, c.Height);
    const int midY = (c.Top + c.Bottom) / 2, midX = (c.Left + c.Right) / 2;
    EXPECT_EQ(ScreenPixel(c.Left, midY), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(c.Right - 1, midY), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(midX, c.Top), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(midX, c.Bottom - 1), 0xFFFFFFu);
    if (c.Left > 0) {
      EXPECT_EQ(ScreenPixel(0, midY), 0u);
      EXPECT_EQ(ScreenPixel(c.Left - 1, midY), 0u);
      EXPECT_EQ(ScreenPixel(c.Right, midY), 0u);
      EXPECT_EQ(ScreenPixel(c.Width - 1, midY), 0u);
    }
    if (c.Top > 0) {
      EXPECT_EQ(ScreenPixel(midX, 0), 0u);
      EXPECT_EQ(ScreenPixel(midX, c.Top - 1), 0u);
      EXPECT_EQ(ScreenPixel(midX, c.Bottom), 0u);
      EXPECT_EQ(ScreenPixel(midX, c.Height - 1), 0u);
    }
  }
}

TEST_F(Win32HostWindow, TheScreenSurfaceIsReusedUntilTheSizeChanges) {
  form->PresentFrame();
  const int allocations = host.ScreenAllocations();
  const std::uint32_t* bits = host.ScreenBits();
  for (int i = 0; i < 5; ++i) form->PresentFrame();
  EXPECT_EQ(host.ScreenAllocations(), allocations);
  EXPECT_EQ(host.ScreenBits(), bits);
  host.SetClientSize(900, 700);
  host.PumpMessages();
  EXPECT_EQ(host.ScreenAllocations(), allocations + 1);
}

TEST_F(Win32HostWindow, PaintPresentsAndEraseBackgroundPaintsNothing) {
  PaintBackBuffer(0x123456);
  // Only a visible window is painted; shown without taking the focus.
  ShowWindow(window, SW_SHOWNOACTIVATE);
  host.PumpMessages();
  const int paints = events->Paints;
  const int presents = host.PresentCount();
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  EXPECT_EQ(events->Paints, paints + 1);
  EXPECT_EQ(host.PresentCount(), presents + 1);
  HDC dc = GetDC(window);
  EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  ReleaseDC(window, dc);
  EXPECT_EQ(host.PresentCount(), presents + 1);
  EXPECT_EQ(ScreenPixel(512, 384), 0x123456u);
}

// After the first present only what changed is copied to the window: an
// unchanged frame copies nothing, one new pixel its tile of 16 x 16.
TEST_F(Win32HostWindow, AFrameCopiesOnlyWhatChangedToTheWindow) {
  ShowWindow(window, SW_SHOWNOACTIVATE);
  host.PumpMessages();
  PaintBackBuffer(0);
  form->FormPaint();
  const long long whole = host.PixelsPresented();
  form->PresentFrame();
  EXPECT_EQ(host.PixelsPresented(), whole);
  form->FBackBuffer->Canvas().SetPixel(100, 100, 0xFF8000);
  form->PresentFrame();
  EXPECT_EQ(host.PixelsPresented(), whole + 16 * 16);
  EXPECT_EQ(ScreenPixel(100, 100), 0xFF8000u);
  HDC dc = GetDC(window);
  EXPECT_EQ(GetPixel(dc, 100, 100), RGB(0xFF, 0x80, 0x00));
  ReleaseDC(window, dc);
}

TEST_F(Win32HostWindow, FramesRunBackToBackUntilTheWindowCloses) {
  host.Focused = true;
  events->BeforeFrame = [this](int frame) {
    if (frame == 10) host.Keys[VK_ESCAPE] = true;
  };
  EXPECT_EQ(RunWithTimeout(10000), 0);
  // The frame that saw Escape was the last one.
  EXPECT_EQ(events->Frames, 10);
  EXPECT_GE(host.PresentCount(), 9);
  EXPECT_EQ(events->Log, "create;destroy;");
}

// Escape (as the game sees it) and the system close button end the program
// the same way: WM_CLOSE, FormDestroy inside WM_DESTROY, then WM_QUIT with 0.
TEST_F(Win32HostWindow, CloseButtonEndsTheGameLikeEscape) {
  struct TEnd {
    std::string Log;
    int Code;
    bool BackBuffer, ScreenBuffer, Idle, Window;
  };
  auto ending = [this] {
    const int code = RunWithTimeout(10000);
    return TEnd{events->Log,
                code,
                form->FBackBuffer != nullptr,
                form->FScreenBuffer != nullptr,
                host.IdleInstalled(),
                host.Window() != nullptr};
  };

  // The close button: the system menu's Close, as a click on the button sends it.
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  const TEnd byButton = ending();

  TearDown();
  host.Focused = false;
  SetUp();
  host.Focused = true;
  host.Keys[VK_ESCAPE] = true;
  const TEnd byEscape = ending();

  for (const TEnd* e : {&byButton, &byEscape}) {
    EXPECT_EQ(e->Log, "create;destroy;");
    EXPECT_EQ(e->Code, 0);
    EXPECT_FALSE(e->BackBuffer);
    EXPECT_FALSE(e->ScreenBuffer);
    EXPECT_FALSE(e->Idle);
    EXPECT_FALSE(e->Window);
  }
  EXPECT_EQ(events->Frames, 1);
}

TEST_F(Win32HostWindow, EscapeCountsOnlyWhileTheWindowIsFocused) {
  host.Keys[VK_ESCAPE] = true;
  host.Focused = false;
  bool done = true;
  for (int i = 0; i < 3; ++i) form->AppIdle(done);
  EXPECT_TRUE(host.PumpMessages());
  EXPECT_NE(host.Window(), nullptr);
  host.Focused = true;
  form->AppIdle(done);
  EXPECT_FALSE(done);
  EXPECT_FALSE(host.PumpMessages());
  EXPECT_EQ(host.ExitCode(), 0);
  EXPECT_EQ(host.Window(), nullptr);
}

// The Escape or Space that closed the splash may still be down when the game
// window appears; it counts only once it has been let go.
TEST_F(Win32HostWindow, KeysHeldWhenTheWindowIsShownCountOnlyOnceReleased) {
  host.Focused = true;
  host.Keys[VK_ESCAPE] = host.Keys[VK_SPACE] = true;
  host.Show();
  Frame(5);
  ASSERT_NE(host.Window(), nullptr) << "Escape from the splash quit the game";
  EXPECT_EQ(form->FStage, stAttract) << "Space from the splash started a game";
  // Seen up by a frame, then pressed again.
  host.Keys[VK_SPACE] = false;
  Frame();
  host.Keys[VK_SPACE] = true;
  Frame();
  EXPECT_EQ(form->FStage, stHub);
  // Let go and pressed again between two frames: the key-up message tells.
  SendMessageW(window, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  Frame(2);
  EXPECT_EQ(host.Window(), nullptr);
  EXPECT_TRUE(host.QuitReceived());
}

// Escape or Enter that closed another program's message box, or the
// Escape that quit another game, is still down when the focus comes back:
// it acts only once it has been let go, as at start-up.
TEST_F(Win32HostWindow, KeysHeldWhenTheFocusComesBackCountOnlyOnceReleased) {
  struct TCase {
    int Key;
    const char* What;
  };
  host.Focused = true;
  host.Show();
  Frame(2);
  // Return first: Escape, pressed again at the end, quits.
  for (const TCase& c : {TCase{VK_RETURN, "started a game"}, TCase{VK_ESCAPE, "quit"}}) {
    SCOPED_TRACE(c.What);
    const THalvekStage before = form->FStage;
    // Away to another window, the key goes down there, and the focus is back.
    host.Focused = false;
    host.Keys[c.Key] = true;
    Frame(2);
    host.Focused = true;
    SendMessageW(window, WM_SETFOCUS, 0, 0);
    Frame(5);
    ASSERT_NE(host.Window(), nullptr) << "the other window's key " << c.What;
    EXPECT_EQ(form->FStage, before) << "the other window's key " << c.What;
    host.Keys[c.Key] = false;
    Frame();
    host.Keys[c.Key] = true;
    Frame(2);
    host.Keys[c.Key] = false;
    if (c.Key == VK_RETURN) {
      EXPECT_EQ(form->FStage, stHub);
    }
  }
  EXPECT_EQ(host.Window(), nullptr) << "Escape pressed in the game did not quit";
}

// A game played with a controller touches no key for minutes: while one is
// played in the focused window the display is kept on, and only then.
EXECUTION_STATE gExecutionState = 0;
int gExecutionCalls = 0;
EXECUTION_STATE WINAPI FakeExecutionState(EXECUTION_STATE flags) {
  ++gExecutionCalls;
  const EXECUTION_STATE before = gExecutionState;
  gExecutionState = flags;
  return before;
}

TEST_F(Win32HostWindow, TheDisplayIsKeptOnWhileAGameIsPlayedInTheFocusedWindow) {
  gExecutionState = 0;
  gExecutionCalls = 0;
  host.SetExecutionStateCall(&FakeExecutionState);
  constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_DISPLAY_REQUIRED;
  struct TCase {
    THalvekStage Stage;
    bool Focused;
    EXECUTION_STATE Want;
  };
  const TCase cases[] = {
      {stAttract, true, 0},  // never asked for, nothing to undo
      {stHub, true, kAwake},         {stVoltbikes, true, kAwake}, {stStageClear, true, kAwake},
      {stHub, false, ES_CONTINUOUS}, {stHub, true, kAwake},       {stGameOver, true, ES_CONTINUOUS},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Stage) + (c.Focused ? " focused" : " in the background"));
    form->FStage = c.Stage;
    host.Focused = c.Focused;
    form->StepGame();
    EXPECT_EQ(gExecutionState, c.Want);
  }
  // Once per change, not once per frame.
  EXPECT_EQ(gExecutionCalls, 4);
  {
    TWin32Host other;
    other.SetExecutionStateCall(&FakeExecutionState);
    other.KeepDisplayAwake(true);
    EXPECT_EQ(gExecutionState, kAwake);
  }
  EXPECT_EQ(gExecutionState, ES_CONTINUOUS) << "a host that goes lets the display sleep again";
}

// Within one program the system hands the foreground over freely, so this
// shows what Show leaves behind, not a fight with another program.
TEST_F(Win32HostWindow, ShowPutsTheWindowInTheForegroundWithTheKeyboard) {
  HWND other = CreateWindowExW(0, L"STATIC", L"another window", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  SetFocus(other);
  host.PumpMessages();
  host.Show();
  host.PumpMessages();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetForegroundWindow(), window);
  EXPECT_EQ(GetFocus(), window);
  EXPECT_TRUE(host.TWin32Host::IsFocused());
  DestroyWindow(other);
}

TEST_F(Win32HostWindow, FullscreenFollowsADisplayChange) {
  ShowWindow(window, SW_SHOWNOACTIVATE);
  host.PumpMessages();
  const RECT screen = MonitorRect();
  SendMessageW(window, WM_KEYDOWN, VK_F11, 1);
  ASSERT_TRUE(host.IsFullscreen());
  // As the system leaves it when the screen's size changes: the old size.
  SetWindowPos(window, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(screen.right, screen.bottom));
  RECT full;
  GetWindowRect(window, &full);
  EXPECT_TRUE(EqualRect(&full, &screen));
  EXPECT_EQ(host.ScreenWidth(), screen.right - screen.left);
  EXPECT_EQ(host.ScreenHeight(), screen.bottom - screen.top);

  // A window is the user's to place: a display change leaves it alone.
  SendMessageW(window, WM_KEYDOWN, VK_F11, 1);
  ASSERT_FALSE(host.IsFullscreen());
  RECT before, after;
  GetWindowRect(window, &before);
  SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(screen.right, screen.bottom));
  GetWindowRect(window, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(Win32HostWindow, AltEnterAndF11GoBorderlessOnTheMonitorAndBack) {
  ShowWindow(window, SW_SHOWNOACTIVATE);
  host.PumpMessages();
  RECT windowed;
  GetWindowRect(window, &windowed);
  const LONG_PTR windowedStyle = GetWindowLongPtrW(window, GWL_STYLE);
  const RECT screen = MonitorRect();
  // lParam: a repeat count of 1; bit 29 says Alt is down, bit 30 that the
  // key already was (auto-repeat).
  struct TCase {
    const char* Name;
    UINT Message;
    WPARAM Key;
    LPARAM Flags;
  };
  const TCase toggles[] = {{"Alt+Enter", WM_SYSKEYDOWN, VK_RETURN, 1 | (1 << 29)},
                           {"F11", WM_KEYDOWN, VK_F11, 1}};
  for (const TCase& c : toggles) {
    SCOPED_TRACE(c.Name);
    SendMessageW(window, c.Message, c.Key, c.Flags);
    EXPECT_TRUE(host.IsFullscreen());
    RECT full;
    GetWindowRect(window, &full);
    EXPECT_TRUE(EqualRect(&full, &screen));
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    // Presented at once at the new size.
    EXPECT_EQ(host.ScreenWidth(), screen.right - screen.left);
    EXPECT_EQ(host.ScreenHeight(), screen.bottom - screen.top);

    // Holding the keys down does not toggle again.
    SendMessageW(window, c.Message, c.Key, c.Flags | (1 << 30));
    EXPECT_TRUE(host.IsFullscreen());

    SendMessageW(window, c.Message, c.Key, c.Flags);
    EXPECT_FALSE(host.IsFullscreen());
    RECT back;
    GetWindowRect(window, &back);
    EXPECT_TRUE(EqualRect(&back, &windowed));
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE), windowedStyle);
    int w = 0, h = 0;
    host.GetClientSize(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(host.ScreenWidth(), 1024);
  }
}

// The system has Return down as soon as it is pressed; the toggle's message
// may come a frame later, or after Alt has been let go.
TEST_F(Win32HostWindow, TheReturnOfAltEnterIsNotFire) {
  host.Focused = true;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  // The message first; Alt already up when the frames look.
  host.Keys[VK_RETURN] = true;
  SendMessageW(window, WM_SYSKEYDOWN, VK_RETURN, 1 | (1 << 29));
  Frame(3);
  EXPECT_EQ(form->FStage, stAttract);
  host.Keys[VK_RETURN] = false;
  Frame();
  // The frames first, with Alt and Return down and no message yet.
  host.Keys[VK_MENU] = host.Keys[VK_RETURN] = true;
  Frame(3);
  EXPECT_EQ(form->FStage, stAttract);
  EXPECT_FALSE(form->FKeyFire);
  host.Keys[VK_MENU] = host.Keys[VK_RETURN] = false;
  Frame();
  // Return alone is fire.
  host.Keys[VK_RETURN] = true;
  Frame();
  EXPECT_EQ(form->FStage, stHub);
}

TEST_F(Win32HostWindow, ResizeAndPaintDuringShutDownDrawNothing) {
  PaintBackBuffer(0xFFFFFF);
  form->PresentFrame();
  int presents = -1;
  events->AfterDestroy = [&] {
    presents = host.PresentCount();
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    SendMessageW(window, WM_PAINT, 0, 0);
    form->FormResize();
    form->FormPaint();
  };
  const int resizes = events->Resizes, paints = events->Paints;
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(RunWithTimeout(10000), 0);
  EXPECT_EQ(events->Resizes, resizes + 1);
  EXPECT_EQ(events->Paints, paints + 1);
  EXPECT_EQ(host.PresentCount(), presents);
}

TEST_F(Win32HostWindow, AFailingFrameIsReportedAndTheNextOneRuns) {
  host.Focused = true;
  events->BeforeFrame = [this](int frame) {
    if (frame == 1) throw std::runtime_error("frame one went wrong");
    if (frame == 3) host.Keys[VK_ESCAPE] = true;
  };
  testing::internal::CaptureStderr();
  const int code = RunWithTimeout(10000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(events->Frames, 3);
  EXPECT_NE(err.find("frame one went wrong"), std::string::npos) << err;
}

// The program's resources, which this test binary shares with halvek.exe.
TEST(Win32HostResources, TheManifestMakesTheProgramPerMonitorDpiAware) {
  using TGetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using TAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using TEqual = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto function = [user32](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(user32, name));
  };
  const auto getContext = reinterpret_cast<TGetContext>(function("GetThreadDpiAwarenessContext"));
  const auto awareness =
      reinterpret_cast<TAwareness>(function("GetAwarenessFromDpiAwarenessContext"));
  const auto equal = reinterpret_cast<TEqual>(function("AreDpiAwarenessContextsEqual"));
  if (getContext == nullptr || awareness == nullptr || equal == nullptr) {
    GTEST_SKIP() << "a system without DPI awareness contexts";
  }
  EXPECT_EQ(awareness(getContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
  // Wine knows per-monitor awareness but not its second version.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (!wine) {
    EXPECT_TRUE(equal(getContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
  }
}

TEST(Win32HostResources, TheIconComesInEverySizeTheSystemAsksFor) {
  for (int size : {16, 32, 48, 256}) {
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    EXPECT_EQ(bitmap.bmHeight, size);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST(Win32HostClock, CounterIsMonotonicAndSleepWaits) {
  TWin32Host host;
  const std::int64_t f = host.QueryFrequency();
  ASSERT_GT(f, 0);
  const std::int64_t t0 = host.QueryCounter();
  host.SleepMs(20);
  const std::int64_t t1 = host.QueryCounter();
  EXPECT_GE(static_cast<double>(t1 - t0) / f, 0.015);
  EXPECT_LT(static_cast<double>(t1 - t0) / f, 5.0);
}

// Centred in the work area; a frame that does not fit shrinks its client
// area, shape kept, and its title bar never leaves the top.
TEST(Win32HostPlacement, CentredInTheWorkAreaAndShrunkToFit) {
  // What a Windows 10 frame adds at 96 dpi.
  constexpr int kFrameW = 16, kFrameH = 39;
  struct TCase {
    const char* Name;
    RECT Work;
    int ClientW, ClientH, Left, Top;
  };
  const TCase cases[] = {
      {"1920 x 1080, task bar below", {0, 0, 1920, 1040}, 1024, 768, 440, 116},
      {"1366 x 768, task bar below", {0, 0, 1366, 728}, 918, 689, 216, 0},
      {"second monitor, task bar on top", {1920, 40, 3200, 1024}, 1024, 768, 2040, 128},
      {"wide and low", {0, 0, 2560, 700}, 881, 661, 831, 0},
      {"narrow and tall", {0, 0, 800, 1200}, 784, 588, 0, 286},
      {"smaller than a frame", {100, 50, 110, 60}, 1, 1, 100, 50},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const RECT r = PlaceInWorkArea(1024, 768, kFrameW, kFrameH, c.Work);
    EXPECT_EQ(r.right - r.left - kFrameW, c.ClientW);
    EXPECT_EQ(r.bottom - r.top - kFrameH, c.ClientH);
    EXPECT_EQ(r.left, c.Left);
    EXPECT_EQ(r.top, c.Top);
  }
}

// The system may cut a window taller than the screen down before it is
// placed; the placement still keeps the shape that was asked for.
TEST_F(Win32HostWindow, PlacementKeepsTheAskedShapeWhateverTheWindowWasCutTo) {
  RECT frame;
  ASSERT_TRUE(GetWindowRect(window, &frame));
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, (frame.bottom - frame.top) - 27,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  host.CenterOnScreen();
  int w = 0, h = 0;
  host.GetClientSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
}

// No static import may load from beside the program: every DLL this program
// names is one the system always takes from its own folder, a known DLL
// (winmm.dll is not, and comes from System32 at run time; advapi32.dll is,
// and the stack protector's canary comes from it).
TEST(Win32HostResources, TheProgramImportsOnlyDllsTheSystemLoadsFromItsOwnFolder) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  const std::string known = " kernel32.dll user32.dll gdi32.dll ole32.dll msvcrt.dll advapi32.dll ";
  int count = 0;
  for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       d->Name != 0; ++d, ++count) {
    std::string name = reinterpret_cast<const char*>(base + d->Name);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(known.find(" " + name + " "), std::string::npos) << name;
  }
  EXPECT_GT(count, 0);
  // What the game needs of it is there all the same.
  EXPECT_NE(WinMmProc("waveOutOpen"), nullptr);
  EXPECT_NE(WinMmProc("timeBeginPeriod"), nullptr);
  EXPECT_NE(SystemWinMm().Open, nullptr);
}

// The fake timer calls: which period was asked for, and what the system said.
std::string gPeriodCalls;
UINT gPeriodAnswer = 0;
UINT WINAPI FakeBeginPeriod(UINT ms) {
  gPeriodCalls += "begin " + std::to_string(ms) + ";";
  return gPeriodAnswer;
}
UINT WINAPI FakeEndPeriod(UINT ms) {
  gPeriodCalls += "end " + std::to_string(ms) + ";";
  return 0;
}

TEST(Win32TimerPeriod, OneMillisecondWhileItLivesAndPutBackOnlyIfGranted) {
  constexpr UINT kGranted = 0, kRefused = 97;  // TIMERR_NOERROR, TIMERR_NOCANDO
  struct TCase {
    UINT Answer;
    bool Raised;
    const char* During;
    const char* After;
  };
  for (const TCase& c : {TCase{kGranted, true, "begin 1;", "begin 1;end 1;"},
                         TCase{kRefused, false, "begin 1;", "begin 1;"}}) {
    SCOPED_TRACE(c.Answer);
    gPeriodCalls.clear();
    gPeriodAnswer = c.Answer;
    {
      const TTimerPeriod period(&FakeBeginPeriod, &FakeEndPeriod);
      EXPECT_EQ(period.Raised(), c.Raised);
      EXPECT_EQ(gPeriodCalls, c.During);
    }
    EXPECT_EQ(gPeriodCalls, c.After);
  }
  const TTimerPeriod real;
  EXPECT_TRUE(real.Raised());
}

TEST(Win32HostClock, WithoutAWindowNothingIsFocusedAndNothingPresents) {
  TWin32Host host;
  EXPECT_FALSE(host.IsFocused());
  int w = -1, h = -1;
  host.GetClientSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  TSurface32 s;
  EXPECT_FALSE(host.LockScreen(100, 100, s));
  host.PresentScreen(TScreenDamage{});
  EXPECT_EQ(host.PresentCount(), 0);
}

}  // namespace
}  // namespace halvek
