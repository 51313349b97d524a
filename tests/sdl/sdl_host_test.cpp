#include "platform/sdl/sdl_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/form.h"
#include "sdl/desktop_fixture.h"

namespace halvek {
namespace {

using desktop_test::TDesktopTest;

// The game as the entry point sets it up, on the private X server.
struct TDesktopGame {
  TSdlHost Host;
  std::unique_ptr<TForm1> Form;

  TDesktopGame() {
    if (Host.Window() == nullptr) return;
    Form = std::make_unique<TForm1>(Host);
    Host.AttachEvents(Form.get());
    Form->FormCreate();
    Host.Show();
  }
  ~TDesktopGame() {
    if (Form == nullptr) return;
    Form->FormDestroy();
    Host.AttachEvents(nullptr);
  }
  void Pump() { Host.HandleEvents(); }
};

// Counts what reaches the window's handlers; frames can fail or close.
class TSpyEvents : public TWindowEvents {
 public:
  explicit TSpyEvents(THost& host) : FHost(host) {}
  void FormCreate() override {}
  void FormDestroy() override {}
  void FormResize() override { ++Resizes; }
  void FormPaint() override { ++Paints; }
  int WMEraseBkgnd() override { return 1; }
  void AppIdle(bool& Done) override {
    ++Frames;
    if (Frames == FailOnFrame) throw std::runtime_error("frame went wrong");
    if (Frames == CloseOnFrame) FHost.CloseWindow();
    Done = false;
  }

  int Resizes = 0, Paints = 0, Frames = 0;
  int FailOnFrame = -1, CloseOnFrame = -1;

 private:
  THost& FHost;
};

std::uint32_t SurfacePixel(const SDL_Surface* s, int x, int y) {
  const auto* row = reinterpret_cast<const std::uint8_t*>(s->pixels) + std::ptrdiff_t{y} * s->pitch;
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0x00FFFFFFu;
}

bool HaveXdotool() {
  return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// ---- the window ----

using SdlHostWindow = TDesktopTest;

TEST_F(SdlHostWindow, OpensCentredAtPlayfieldSizeWithCaption) {
  TDesktopGame game;
  ASSERT_NE(game.Host.Window(), nullptr) << SDL_GetError();
  SDL_Window* w = game.Host.Window();
  ASSERT_TRUE(PollUntil([&] { game.Pump(); },
                        [&] { return (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0; }));
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(w, &pw, &ph);
  EXPECT_EQ(pw, 1024);
  EXPECT_EQ(ph, 768);
  int cw = 0, ch = 0;
  game.Host.GetClientSize(cw, ch);
  EXPECT_EQ(cw, 1024);
  EXPECT_EQ(ch, 768);
  EXPECT_THAT(SDL_GetWindowTitle(w), ::testing::StartsWith("HALVEK"));
  const Uint32 flags = SDL_GetWindowFlags(w);
  EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
  // The private screen is 1920 x 1200 and has no window manager to move us.
  int x = 0, y = 0;
  SDL_GetWindowPosition(w, &x, &y);
  EXPECT_EQ(x, (1920 - 1024) / 2);
  EXPECT_EQ(y, (1200 - 768) / 2);
}

TEST_F(SdlHostWindow, ExposeAndResizeReachTheHandlersOnce) {
  TSdlHost host;
  ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
  TSpyEvents spy(host);
  host.AttachEvents(&spy);
  host.Show();
  ASSERT_TRUE(PollUntil([&] { host.HandleEvents(); }, [&] { return spy.Paints > 0; }))
      << "showing the window should paint it";
  spy.Resizes = 0;
  SDL_SetWindowSize(host.Window(), 900, 500);
  ASSERT_TRUE(PollUntil([&] { host.HandleEvents(); }, [&] { return spy.Resizes > 0; }));
  // Let any late duplicate arrive: one size change is one present, not two.
  SDL_Delay(100);
  host.HandleEvents();
  EXPECT_EQ(spy.Resizes, 1);
  int cw = 0, ch = 0;
  host.GetClientSize(cw, ch);
  EXPECT_EQ(cw, 900);
  EXPECT_EQ(ch, 500);
  host.AttachEvents(nullptr);
}

TEST_F(SdlHostWindow, ResizeBeforeAndAfterTheBitmapsDrawsNothing) {
  TSdlHost host;
  ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
  auto form = std::make_unique<TForm1>(host);
  host.AttachEvents(form.get());
  host.Show();
  // No FormCreate yet: the resize must find no bitmaps and leave quietly.
  SDL_SetWindowSize(host.Window(), 640, 480);
  host.HandleEvents();
  EXPECT_EQ(form->FScreenBuffer, nullptr);
  form->FormCreate();
  form->FormDestroy();
  SDL_SetWindowSize(host.Window(), 700, 480);
  host.HandleEvents();
  EXPECT_EQ(form->FScreenBuffer, nullptr);
  host.AttachEvents(nullptr);
}

// ---- the message loop ----

using SdlHostLoop = TDesktopTest;

TEST_F(SdlHostLoop, CloseButtonAndQuitEndTheLoopLikeEscape) {
  for (const Uint32 type : {Uint32{SDL_WINDOWEVENT}, Uint32{SDL_QUIT}}) {
    TSdlHost host;
    ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
    TSpyEvents spy(host);
    host.AttachEvents(&spy);
    host.SetIdleHandler(true);
    host.Show();
    SDL_Event event{};
    event.type = type;
    if (type == SDL_WINDOWEVENT) {
      event.window.event = SDL_WINDOWEVENT_CLOSE;
      event.window.windowID = SDL_GetWindowID(host.Window());
    }
    SDL_PushEvent(&event);
    host.Run();
    EXPECT_TRUE(host.CloseRequested()) << type;
    host.AttachEvents(nullptr);
  }
}

TEST_F(SdlHostLoop, AFailedFrameIsReportedAndTheNextOneRuns) {
  TSdlHost host;
  ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
  TSpyEvents spy(host);
  spy.FailOnFrame = 2;
  spy.CloseOnFrame = 5;
  host.AttachEvents(&spy);
  host.SetIdleHandler(true);
  ::testing::internal::CaptureStderr();
  host.Run();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(spy.Frames, 5);
  EXPECT_EQ(err, "halvek: frame went wrong\n");
  host.AttachEvents(nullptr);
}

TEST_F(SdlHostLoop, EscapeQuitsTheRealGameLoop) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  TDesktopGame game;
  ASSERT_NE(game.Form, nullptr) << SDL_GetError();
  ASSERT_TRUE(PollUntil([&] { game.Pump(); }, [&] { return game.Host.IsFocused(); }));
  ASSERT_TRUE(Shell("xdotool keydown Escape"));
  const Uint64 start = SDL_GetTicks64();
  game.Host.Run();
  EXPECT_LT(SDL_GetTicks64() - start, 3000u);
  EXPECT_TRUE(game.Host.CloseRequested());
  Shell("xdotool keyup Escape");
}

// ---- presentation into the window surface ----

using SdlHostPresent = TDesktopTest;

struct TPresentCase {
  int Width, Height;
  int Left, Top, Right, Bottom;
};

TEST_F(SdlHostPresent, PlayfieldAndBarsLandInTheWindowSurface) {
  const TPresentCase cases[] = {
      {1024, 768, 0, 0, 1024, 768},
      {1920, 1080, 240, 0, 1680, 1080},
      {800, 800, 0, 100, 800, 700},
      {1027, 768, 2, 0, 1026, 768},
      {1, 1, 0, 0, 1, 1},
      {3, 1000, 0, 499, 3, 501},
      {8000, 8000, 0, 1000, 8000, 7000},
  };
  TDesktopGame game;
  ASSERT_NE(game.Form, nullptr) << SDL_GetError();
  // A white playfield makes its extent plain; no frame runs to redraw it.
  TCanvas& c = game.Form->FBackBuffer->Canvas();
  c.BrushColor = 0xFFFFFF;
  c.FillRect(0, 0, kPlayfieldWidth, kPlayfieldHeight);
  for (const TPresentCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.Width) + "x" + std::to_string(k.Height));
    SDL_SetWindowSize(game.Host.Window(), k.Width, k.Height);
    // The resize event alone must present the new layout.
    ASSERT_TRUE(PollUntil([&] { game.Pump(); },
                          [&] {
                            return game.Form->FScreenBuffer->Width == k.Width &&
                                   game.Form->FScreenBuffer->Height == k.Height;
                          }));
    SDL_Surface* s = SDL_GetWindowSurface(game.Host.Window());
    ASSERT_NE(s, nullptr) << SDL_GetError();
    ASSERT_EQ(s->w, k.Width);
    ASSERT_EQ(s->h, k.Height);
    int wrong = 0;
    for (int y = 0; y < k.Height && wrong == 0; ++y) {
      for (int x = 0; x < k.Width; ++x) {
        const bool inside = x >= k.Left && x < k.Right && y >= k.Top && y < k.Bottom;
        const std::uint32_t want = inside ? 0xFFFFFFu : 0u;
        if (SurfacePixel(s, x, y) != want) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << SurfacePixel(s, x, y)
                        << ", wanted " << want;
          ++wrong;
          break;
        }
      }
    }
  }
}

// ---- keyboard ----

using SdlHostKeys = TDesktopTest;

struct TKeyCase {
  const char* XKey;
  int VirtualKey;
};

TEST_F(SdlHostKeys, HeldKeysReadAsDownUntilReleased) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  const TKeyCase cases[] = {
      {"Left", vk::Left},
      {"Right", vk::Right},
      {"Up", vk::Up},
      {"Down", vk::Down},
      {"space", vk::Space},
      {"Return", vk::Return},
      {"KP_Enter", vk::Return},
      {"Control_L", vk::Control},
      {"Control_R", vk::Control},
      {"Escape", vk::Escape},
      {"a", vk::A},
      {"d", vk::D},
      {"w", vk::W},
      {"s", vk::S},
  };
  TSdlHost host;
  ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
  host.Show();
  ASSERT_TRUE(PollUntil([&] { host.HandleEvents(); }, [&] { return host.IsFocused(); }));
  for (const TKeyCase& k : cases) {
    SCOPED_TRACE(k.XKey);
    ASSERT_TRUE(Shell(std::string("xdotool keydown ") + k.XKey));
    EXPECT_TRUE(
        PollUntil([&] { host.HandleEvents(); }, [&] { return host.IsKeyDown(k.VirtualKey); }));
    ASSERT_TRUE(Shell(std::string("xdotool keyup ") + k.XKey));
    EXPECT_TRUE(
        PollUntil([&] { host.HandleEvents(); }, [&] { return !host.IsKeyDown(k.VirtualKey); }));
  }
}

TEST_F(SdlHostKeys, LettersFollowTheKeyboardLayout) {
  if (!HaveXdotool() || std::system("command -v setxkbmap >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool or setxkbmap is not installed";
  TSdlHost host;
  ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
  host.Show();
  ASSERT_TRUE(PollUntil([&] { host.HandleEvents(); }, [&] { return host.IsFocused(); }));
  // On a French keyboard A sits where Q is on an English one, and Q where A is.
  ASSERT_TRUE(Shell("setxkbmap fr"));
  host.HandleEvents();
  SDL_Delay(50);
  host.HandleEvents();
  // Which key went down shows in the scancode, which names the position.
  const struct {
    const char* XKey;
    SDL_Scancode Position;
    bool ADown;
  } cases[] = {{"a", SDL_SCANCODE_Q, true}, {"q", SDL_SCANCODE_A, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.XKey);
    ASSERT_TRUE(Shell(std::string("xdotool keydown ") + k.XKey));
    EXPECT_TRUE(PollUntil([&] { host.HandleEvents(); },
                          [&] { return SDL_GetKeyboardState(nullptr)[k.Position] != 0; }));
    EXPECT_EQ(host.IsKeyDown(vk::A), k.ADown);
    ASSERT_TRUE(Shell(std::string("xdotool keyup ") + k.XKey));
    PollUntil([&] { host.HandleEvents(); },
              [&] { return SDL_GetKeyboardState(nullptr)[k.Position] == 0; });
  }
  Shell("setxkbmap us");
}

TEST_F(SdlHostKeys, KeysCountOnlyWhileTheGameWindowHasTheFocus) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  TDesktopGame game;
  ASSERT_NE(game.Form, nullptr) << SDL_GetError();
  ASSERT_TRUE(PollUntil([&] { game.Pump(); }, [&] { return game.Host.IsFocused(); }));
  ASSERT_TRUE(Shell("xdotool keydown Left"));
  EXPECT_TRUE(PollUntil([&] { game.Pump(); },
                        [&] {
                          game.Form->PollInput();
                          return game.Form->FKeyLeft;
                        }));
  // Another application's window takes the focus while Left is still held.
  SDL_Window* other = SDL_CreateWindow("other", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
  ASSERT_NE(other, nullptr) << SDL_GetError();
  SDL_SetWindowInputFocus(other);
  EXPECT_TRUE(PollUntil([&] { game.Pump(); }, [&] { return !game.Host.IsFocused(); }));
  ASSERT_TRUE(Shell("xdotool keydown Escape"));
  SDL_Delay(50);
  game.Pump();
  game.Form->PollInput();
  EXPECT_FALSE(game.Form->FKeyLeft);
  EXPECT_FALSE(game.Host.CloseRequested()) << "Escape must not count without the focus";
  Shell("xdotool keyup Escape keyup Left");
  SDL_DestroyWindow(other);
}

}  // namespace
}  // namespace halvek
