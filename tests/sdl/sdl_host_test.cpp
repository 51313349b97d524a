/*
 * Runs the SDL host, and in many tests the real form on top of it, against a live X server and
 * checks window geometry, delivered events, surface pixels and key state. Tests use either a bare
 * TSdlHost, sometimes with TSpyEvents counting the calls, or a TDesktopGame with the form
 * attached. Input comes from xdotool, pushed SDL events or a virtual joystick, and HandleEvents
 * must run before the host can show its effect. Tests that read the form's key fields also call
 * PollInput, which carries the host's key state into them. PollUntil repeats such steps where the
 * X server answers late.
 */
#include "platform/sdl/sdl_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/form.h"
#include "platform/sdl/sdl_x11.h"
#include "sdl/desktop_fixture.h"

// Last: the X11 headers define macros such as None and True.
#include <SDL_syswm.h>

namespace halvek {
namespace {

using desktop_test::TDesktopTest;

// The game as the entry point sets it up, on the private X server.
struct TDesktopGame {
  // Declared before Form so that it is destroyed after it: the form is built on a reference to
  // this host.
  TSdlHost Host;
  std::unique_ptr<TForm1> Form;

  // Without a window Form stays null, which is what tests check before using it. The form is
  // attached and its FormCreate run before Show, so events caused by showing the window meet a
  // form that has been created.
  TDesktopGame() {
    if (Host.Window() == nullptr) return;
    Form = std::make_unique<TForm1>(Host);
    Host.AttachEvents(Form.get());
    Form->FormCreate();
    Host.Show();
  }
  // Undoes the constructor while both members are still alive. A null Form means the constructor
  // stopped early, so there is nothing to destroy or detach.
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
  // The count goes up before the comparisons, so the first frame is number 1. On the failing frame
  // the exception leaves before Done is written.
  void AppIdle(bool& Done) override {
    ++Frames;
    if (Frames == FailOnFrame) throw std::runtime_error("frame went wrong");
    if (Frames == CloseOnFrame) FHost.CloseWindow();
    Done = false;
  }

  int Resizes = 0, Paints = 0, Frames = 0;
  // Frame numbers start at 1, so -1 matches no frame and leaves the behaviour switched off.
  int FailOnFrame = -1, CloseOnFrame = -1;

 private:
  THost& FHost;
};

// Reads a pixel as 32 bits, so the surface must have four bytes per pixel and the caller must keep
// x and y inside it. Rows are found by pitch, which may be larger than the width in bytes. The
// mask drops the top byte, which holds alpha or nothing defined, so colours compare as plain
// 24-bit values.
std::uint32_t SurfacePixel(const SDL_Surface* s, int x, int y) {
  const auto* row = reinterpret_cast<const std::uint8_t*>(s->pixels) + std::ptrdiff_t{y} * s->pitch;
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0x00FFFFFFu;
}

// Where the X server has the window and how big, which SDL may believe to be
// something else; an empty rectangle when that cannot be asked.
SDL_Rect XGeometry(SDL_Window* w) {
  SDL_SysWMinfo info;
  // SDL reads this version to learn which layout of the struct the caller was built with, so it
  // has to be filled in before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  XWindowAttributes a;
  if (XGetWindowAttributes(display, info.info.x11.window, &a) == 0) return {};
  int x = 0, y = 0;
  ::Window child = 0;
  // The x and y in the attributes are relative to the parent window. Translating the window's own
  // 0,0 to the root gives its place on the screen whatever the parent is.
  XTranslateCoordinates(display, info.info.x11.window, a.root, 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

// SDL_Rect has no equality operator; as text, such as "1024x768+448+216", two rectangles can be
// compared and a failure can be read.
std::string Text(const SDL_Rect& r) {
  return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" +
         std::to_string(r.y);
}

// The shell's exit status tells whether the tool is on the path. Tests that need real key presses
// skip when it is not.
bool HaveXdotool() {
  return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// ---- the window ----

using SdlHostWindow = TDesktopTest;

TEST_F(SdlHostWindow, OpensCentredAtPlayfieldSizeWithCaption) {
  TDesktopGame game;
  ASSERT_NE(game.Host.Window(), nullptr) << SDL_GetError();
  SDL_Window* w = game.Host.Window();
  // Showing is asynchronous, so size and position are read only once SDL reports the window as
  // shown.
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
  // Half of what is left over on each axis: (1920 - 1024) / 2 = 448 and (1200 - 768) / 2 = 216.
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
  // Showing the window may already have counted a resize; from here on only the change to 900 x
  // 500 counts.
  spy.Resizes = 0;
  SDL_SetWindowSize(host.Window(), 900, 500);
  ASSERT_TRUE(PollUntil([&] { host.HandleEvents(); }, [&] { return spy.Resizes > 0; }));
  // Let any late duplicate arrive: one size change is one present, not two.
  SDL_Delay(100);
  // SDL has two window events for a size change, SIZE_CHANGED and RESIZED. A host that passed on
  // both would bring the count to 2 here.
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
  // Created after the host, so it is destroyed before the host it refers to.
  auto form = std::make_unique<TForm1>(host);
  host.AttachEvents(form.get());
  host.Show();
  // No FormCreate yet: the resize must find no bitmaps and leave quietly.
  SDL_SetWindowSize(host.Window(), 640, 480);
  host.HandleEvents();
  EXPECT_EQ(form->FScreenBuffer, nullptr);
  form->FormCreate();
  form->FormDestroy();
  // The form is still attached but has given up its bitmaps, the same state as before FormCreate.
  // A resize must neither draw nor create a screen buffer.
  SDL_SetWindowSize(host.Window(), 700, 480);
  host.HandleEvents();
  EXPECT_EQ(form->FScreenBuffer, nullptr);
  host.AttachEvents(nullptr);
}

// ---- the message loop ----

using SdlHostLoop = TDesktopTest;

// Each round queues its event before Run starts, and the spy has no closing frame set, so only
// that event can end the loop. If it were ignored, Run would not return.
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
      // A close event belongs to one window and has to carry the host window's id; SDL_QUIT has no
      // window, so it skips this block.
      event.window.windowID = SDL_GetWindowID(host.Window());
    }
    SDL_PushEvent(&event);
    host.Run();
    EXPECT_TRUE(host.CloseRequested()) << type;
    host.AttachEvents(nullptr);
  }
}

TEST_F(SdlHostLoop, AQuitQueuedBeforeTheWindowExistsStillEndsTheLoop) {
  // The splash puts back the quit it was closed by; installing the host's
  // event filter once emptied the queue, and the game played on.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // SDL_PushEvent returns 1 only when the event was queued, and 0 when a filter dropped it. This
  // shows that the quit really is waiting before the host is built.
  ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
  SDL_Event motion{};
  // The motion event is the counterpart of the quit: the constructor has to keep one and drop the
  // other, so neither emptying the queue nor leaving it untouched would pass.
  motion.type = SDL_MOUSEMOTION;
  ASSERT_EQ(SDL_PushEvent(&motion), 1) << SDL_GetError();
  TSdlHost host;
  ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
  // Checked before HandleEvents, so it is the constructor alone that must have removed the motion.
  EXPECT_EQ(SDL_HasEvent(SDL_MOUSEMOTION), SDL_FALSE) << "the filter applies to what was queued";
  host.HandleEvents();
  EXPECT_TRUE(host.CloseRequested());
}

TEST_F(SdlHostLoop, PointerEventsCannotCrowdOutTheOthers) {
  // A window resized under the pointer gets crossing and motion events per
  // size; the game has no use for them, and SDL's queue holds only so many.
  TSdlHost host;
  ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = SDL_GetWindowID(host.Window());
  SDL_Event crossing{};
  crossing.type = SDL_WINDOWEVENT;
  crossing.window.windowID = motion.motion.windowID;
  // Two events per round make 80000, more than the 65535 that SDL2's queue holds. If they were
  // queued, the quit pushed afterwards would find no room. The results of these pushes are not
  // checked, since a filtered event returns 0.
  for (int i = 0; i < 40000; ++i) {
    SDL_PushEvent(&motion);
    crossing.window.event = i % 2 == 0 ? SDL_WINDOWEVENT_ENTER : SDL_WINDOWEVENT_LEAVE;
    SDL_PushEvent(&crossing);
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
  host.HandleEvents();
  EXPECT_TRUE(host.CloseRequested());
}

// Frame 1 runs, frame 2 throws, frames 3 and 4 run and frame 5 asks to close. Five frames in all
// therefore show both that the exception did not end the loop and that no sixth frame followed the
// close.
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
  // An exact match: the failure is reported once, and the frames that worked print nothing.
  EXPECT_EQ(err, "halvek: frame went wrong\n");
  host.AttachEvents(nullptr);
}

TEST_F(SdlHostLoop, EscapeQuitsTheRealGameLoop) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  TDesktopGame game;
  ASSERT_NE(game.Form, nullptr) << SDL_GetError();
  ASSERT_TRUE(PollUntil([&] { game.Pump(); }, [&] { return game.Host.IsFocused(); }));
  // The key is pressed and left down, so it is still held whenever the loop gets round to reading
  // it.
  ASSERT_TRUE(Shell("xdotool keydown Escape"));
  const Uint64 start = SDL_GetTicks64();
  game.Host.Run();
  EXPECT_LT(SDL_GetTicks64() - start, 3000u);
  EXPECT_TRUE(game.Host.CloseRequested());
  // The X server is shared by the tests of this binary, so a key left down here would still be
  // down for the next one.
  Shell("xdotool keyup Escape");
}

// ---- presentation into the window surface ----

using SdlHostPresent = TDesktopTest;

// A window size and the playfield rectangle expected in it. Right and Bottom lie one past the last
// playfield pixel, as the comparisons in the test show.
struct TPresentCase {
  int Width, Height;
  int Left, Top, Right, Bottom;
};

TEST_F(SdlHostPresent, PlayfieldAndBarsLandInTheWindowSurface) {
  // The playfield keeps 4:3 and is centred. At 1920 x 1080 the height limits it: 1080 * 4 / 3 =
  // 1440 columns, with bars of (1920 - 1440) / 2 = 240. At 800 x 800 the width does: 600 rows,
  // bars of 100. At 1027 x 768 three columns are left over, two on the left and one on the right.
  // At 3 x 1000 the height of 2.25 becomes 2 rows, from 499 up to 501.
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
  // White has the same value in all three channels, so the expected pixel does not depend on the
  // channel order of canvas or surface.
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
    // Asked for again in each case, because SDL's window surface becomes invalid when the window
    // changes size.
    SDL_Surface* s = SDL_GetWindowSurface(game.Host.Window());
    ASSERT_NE(s, nullptr) << SDL_GetError();
    ASSERT_EQ(s->w, k.Width);
    ASSERT_EQ(s->h, k.Height);
    // Stops at the first wrong pixel. The largest case has 64 million, and a misplaced edge would
    // otherwise flood the log.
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

// XKey is the name given to xdotool; VirtualKey is the code asked of IsKeyDown. The two need not
// pair one to one: Return and KP_Enter share a code, and so do both Control keys.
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
  // Keys count only while the window has the focus, so pressing one before this point would prove
  // nothing.
  ASSERT_TRUE(PollUntil([&] { host.HandleEvents(); }, [&] { return host.IsFocused(); }));
  for (const TKeyCase& k : cases) {
    SCOPED_TRACE(k.XKey);
    ASSERT_TRUE(Shell(std::string("xdotool keydown ") + k.XKey));
    EXPECT_TRUE(
        PollUntil([&] { host.HandleEvents(); }, [&] { return host.IsKeyDown(k.VirtualKey); }));
    // Each key is let go before the next is pressed. Otherwise a Return still held would hide a
    // KP_Enter that does not work, as both read as the same code.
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
  // The layout change reaches SDL as an event of its own. Handling events, waiting and handling
  // them again gives it time to take effect before the first key.
  host.HandleEvents();
  SDL_Delay(50);
  host.HandleEvents();
  // Which key went down shows in the scancode, which names the position.
  const struct {
    const char* XKey;
    SDL_Scancode Position;
    // With the French layout, typing "a" presses the position SDL calls Q and must read as A.
    // Typing "q" presses the position called A and must not.
    bool ADown;
  } cases[] = {{"a", SDL_SCANCODE_Q, true}, {"q", SDL_SCANCODE_A, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.XKey);
    ASSERT_TRUE(Shell(std::string("xdotool keydown ") + k.XKey));
    // Waits on the scancode instead of IsKeyDown: for "q" the right answer is false, which would
    // look the same before the key press had arrived.
    EXPECT_TRUE(PollUntil([&] { host.HandleEvents(); },
                          [&] { return SDL_GetKeyboardState(nullptr)[k.Position] != 0; }));
    EXPECT_EQ(host.IsKeyDown(vk::A), k.ADown);
    ASSERT_TRUE(Shell(std::string("xdotool keyup ") + k.XKey));
    // The release has to arrive before the next case, or the earlier letter would still count as
    // held.
    PollUntil([&] { host.HandleEvents(); },
              [&] { return SDL_GetKeyboardState(nullptr)[k.Position] == 0; });
  }
  // The layout belongs to the X server, not to this window, so later tests would inherit the
  // French one.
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
                          // The form's key field changes only when PollInput runs, so it is called
                          // in every round before the field is read.
                          game.Form->PollInput();
                          return game.Form->FKeyLeft;
                        }));
  // Another application's window takes the focus while Left is still held.
  SDL_Window* other = SDL_CreateWindow("other", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
  ASSERT_NE(other, nullptr) << SDL_GetError();
  SDL_SetWindowInputFocus(other);
  EXPECT_TRUE(PollUntil([&] { game.Pump(); }, [&] { return !game.Host.IsFocused(); }));
  ASSERT_TRUE(Shell("xdotool keydown Escape"));
  // Something that must not happen cannot be waited for, so a fixed pause gives the Escape time to
  // arrive before the checks. Left is still held throughout, so a false FKeyLeft comes from the
  // lost focus and not from a release.
  SDL_Delay(50);
  game.Pump();
  game.Form->PollInput();
  EXPECT_FALSE(game.Form->FKeyLeft);
  EXPECT_FALSE(game.Host.CloseRequested()) << "Escape must not count without the focus";
  Shell("xdotool keyup Escape keyup Left");
  SDL_DestroyWindow(other);
}

// Escape or Enter that closed another window (a message box, another game)
// is still down when the focus comes back: it acts only once let go. Ctrl
// is the hard one, as SDL takes modifiers held elsewhere for held here.
TEST_F(SdlHostKeys, KeysPressedInAnotherWindowCountOnlyOnceReleased) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* key : {"Escape", "Return", "Control_L"}) {
    SCOPED_TRACE(key);
    // A fresh game for each key, since the last press of a round either closes the game or takes
    // it out of stAttract.
    TDesktopGame game;
    ASSERT_NE(game.Form, nullptr) << SDL_GetError();
    auto pump = [&] { game.Pump(); };
    ASSERT_TRUE(PollUntil(pump, [&] { return game.Host.IsFocused(); }));
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
    ASSERT_NE(other, nullptr) << SDL_GetError();
    SDL_SetWindowInputFocus(other);
    ASSERT_TRUE(PollUntil(pump, [&] { return !game.Host.IsFocused(); }));
    ASSERT_TRUE(Shell(std::string("xdotool keydown ") + key));
    SDL_Delay(50);
    pump();
    SDL_DestroyWindow(other);
    SDL_RaiseWindow(game.Host.Window());
    SDL_SetWindowInputFocus(game.Host.Window());
    ASSERT_TRUE(PollUntil(pump, [&] { return game.Host.IsFocused(); }));
    // Looks for 20 rounds, at least 40 ms, and not just once, because the held key could also be
    // taken up some time after the focus has returned.
    for (int i = 0; i < 20; ++i) {
      pump();
      game.Form->PollInput();
      SDL_Delay(2);
    }
    EXPECT_FALSE(game.Host.CloseRequested()) << "held from the other window, it quit the game";
    EXPECT_EQ(game.Form->FStage, stAttract) << "held from the other window, it started a game";
    ASSERT_TRUE(Shell(std::string("xdotool keyup ") + key));
    // The host has to see the release before the second press; without this pump the two could
    // arrive together.
    pump();
    game.Form->PollInput();
    // Pressed again in the game's own window, it acts.
    ASSERT_TRUE(Shell(std::string("xdotool keydown ") + key));
    // Escape shows up as a close request, Return and Control as the move from stAttract to stHub.
    // StepGame is not called here, so the key must act through event handling and PollInput alone.
    EXPECT_TRUE(PollUntil(pump, [&] {
      game.Form->PollInput();
      return game.Host.CloseRequested() || game.Form->FStage == stHub;
    }));
    Shell(std::string("xdotool keyup ") + key);
  }
}

// A game played with a controller touches no key; SDL's screen saver is
// held off while one is played in the focused window, and only then.
TEST_F(SdlHostWindow, TheScreenSaverWaitsOnlyWhileAGameIsPlayed) {
  TDesktopGame game;
  ASSERT_NE(game.Form, nullptr) << SDL_GetError();
  ASSERT_TRUE(PollUntil([&] { game.Pump(); }, [&] { return game.Host.IsFocused(); }));
  struct TCase {
    THalvekStage Stage;
    bool Awake;
  };
  // The order makes the state change in both directions: off, on, on, off, on. A host that only
  // ever held the screen saver off, or never let it back, would fail.
  for (const TCase& c : {TCase{stAttract, false}, TCase{stHub, true}, TCase{stTanks, true},
                         TCase{stGameOver, false}, TCase{stStageClear, true}}) {
    SCOPED_TRACE(static_cast<int>(c.Stage));
    game.Form->FStage = c.Stage;
    // Fire is not held, so no stage changes under the frame.
    game.Form->StepGame();
    // SDL reports whether the saver is enabled, so SDL_FALSE is the state in which the screen is
    // kept awake.
    EXPECT_EQ(SDL_IsScreenSaverEnabled() == SDL_FALSE, c.Awake);
  }
}

// ---- fullscreen toggles ----

using SdlHostFullscreen = TDesktopTest;

TEST_F(SdlHostFullscreen, WithoutAWindowManagerTheWindowCoversTheScreenAndComesBack) {
  // Nobody grants fullscreen on this server: SDL alone would take the window
  // for 1920 x 1200 while it stayed 1024 x 768, showing a corner of the frame.
  TDesktopGame game;
  ASSERT_NE(game.Form, nullptr) << SDL_GetError();
  SDL_Window* w = game.Host.Window();
  auto pump = [&] { game.Pump(); };
  ASSERT_TRUE(PollUntil(pump, [&] { return (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0; }));
  TCanvas& c = game.Form->FBackBuffer->Canvas();
  c.BrushColor = 0xFFFFFF;
  c.FillRect(0, 0, kPlayfieldWidth, kPlayfieldHeight);
  const SDL_Rect windowed = XGeometry(w);
  // Pins the starting place as the X server sees it, 448 and 216 being the centring offsets. The
  // same rectangle is what the second toggle must restore.
  ASSERT_EQ(Text(windowed), "1024x768+448+216");

  const struct {
    bool Fullscreen;
    SDL_Rect Where;
    // On 1920 x 1200 the playfield is 1200 * 4 / 3 = 1600 columns wide, so it begins at (1920 -
    // 1600) / 2 = 160 and ends before 1760. In the window it fills all 1024 columns.
    int Left, Right;  // the playfield's columns; it fills the height
  } steps[] = {{true, {0, 0, 1920, 1200}, 160, 1760}, {false, windowed, 0, 1024}};
  for (const auto& k : steps) {
    SCOPED_TRACE(Text(k.Where));
    game.Host.ToggleFullscreen();
    EXPECT_EQ(game.Host.IsFullscreen(), k.Fullscreen);
    // Compares what the X server reports, not SDL's own idea of the size, which can be wrong when
    // nobody grants fullscreen.
    EXPECT_TRUE(PollUntil(pump, [&] { return Text(XGeometry(w)) == Text(k.Where); }))
        << "the window is " << Text(XGeometry(w));
    // Drawn at the size the window really has, with or without an event.
    ASSERT_TRUE(PollUntil(pump, [&] {
      return game.Form->FScreenBuffer->Width == k.Where.w &&
             game.Form->FScreenBuffer->Height == k.Where.h;
    }));
    SDL_Surface* s = SDL_GetWindowSurface(w);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    ASSERT_EQ(s->w, k.Where.w);
    ASSERT_EQ(s->h, k.Where.h);
    const int mid = k.Where.h / 2;
    // A bar exists only when the playfield does not reach the window's edge. In the windowed step,
    // Left - 1 and Right would lie outside the surface, so neither may be read.
    if (k.Left > 0) {
      EXPECT_EQ(SurfacePixel(s, k.Left - 1, mid), 0u);
    }
    EXPECT_EQ(SurfacePixel(s, k.Left, mid), 0xFFFFFFu);
    EXPECT_EQ(SurfacePixel(s, k.Right - 1, mid), 0xFFFFFFu);
    if (k.Right < k.Where.w) {
      EXPECT_EQ(SurfacePixel(s, k.Right, mid), 0u);
    }
  }
}

// Needs no X server, so it is a plain TEST. The screen is the number after the dot that follows
// the display's colon: "[::1]:0.1" gives 1 although the host part has colons too, and the dots in
// "a.b.c:4" do not count. No name, no colon, trailing letters, a sign or an oversized number all
// give screen 0.
TEST(SdlX11Screen, TheScreenADisplayNameAsksFor) {
  const struct {
    const char* Name;
    int Screen;
  } cases[] = {
      {nullptr, 0},     {"", 0},         {":0", 0},          {":0.0", 0},     {":57.1", 1},
      {"host:10.2", 2}, {"unix:3.1", 1}, {"[::1]:0.1", 1},   {"a.b.c:4", 0},  {":0.", 0},
      {":0.1x", 0},     {":0.-1", 0},    {":0.99999999", 0}, {"host.dom", 0}, {"host.dom:1.3", 3},
  };
  for (const auto& k : cases)
    EXPECT_EQ(X11ScreenOfDisplayName(k.Name), k.Screen) << (k.Name ? k.Name : "(none)");
}

TEST_F(SdlHostFullscreen, F11AndAltReturnToggleAndThatReturnIsNotFire) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  // The toggles and the key handling around them are all ours.
  TSdlHost host;
  ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
  host.Show();
  auto pump = [&] { host.HandleEvents(); };
  ASSERT_TRUE(PollUntil(pump, [&] { return host.IsFocused(); }));

  ASSERT_TRUE(Shell("xdotool key F11"));
  EXPECT_TRUE(PollUntil(pump, [&] { return host.IsFullscreen(); }));
  ASSERT_TRUE(Shell("xdotool key F11"));
  EXPECT_TRUE(PollUntil(pump, [&] { return !host.IsFullscreen(); }));

  // Return alone is fire and nothing else.
  ASSERT_TRUE(Shell("xdotool keydown Return"));
  EXPECT_TRUE(PollUntil(pump, [&] { return host.IsKeyDown(vk::Return); }));
  ASSERT_TRUE(Shell("xdotool keyup Return"));
  EXPECT_TRUE(PollUntil(pump, [&] { return !host.IsKeyDown(vk::Return); }));
  EXPECT_FALSE(host.IsFullscreen());

  // Alt+Return: the toggle takes that Return, even after Alt is let go.
  ASSERT_TRUE(Shell("xdotool keydown Alt_L keydown Return"));
  EXPECT_TRUE(PollUntil(pump, [&] { return host.IsFullscreen(); }));
  // SDL sees Return as down while the host denies it. Together these show that the press did
  // arrive and was held back, not that it was late.
  EXPECT_TRUE(SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_RETURN]);
  EXPECT_FALSE(host.IsKeyDown(vk::Return));
  ASSERT_TRUE(Shell("xdotool keyup Alt_L"));
  EXPECT_TRUE(PollUntil(pump, [&] { return !SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_LALT]; }));
  EXPECT_FALSE(host.IsKeyDown(vk::Return));
  // Released and pressed again, it is fire once more.
  ASSERT_TRUE(Shell("xdotool keyup Return"));
  // Waits on SDL's own state, because the host already reads Return as up and could not show when
  // the release arrives.
  EXPECT_TRUE(PollUntil(pump, [&] { return !SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_RETURN]; }));
  ASSERT_TRUE(Shell("xdotool keydown Return"));
  EXPECT_TRUE(PollUntil(pump, [&] { return host.IsKeyDown(vk::Return); }));
  ASSERT_TRUE(Shell("xdotool keyup Return"));
  // The window is still fullscreen from Alt+Return, so a Return that toggled without Alt would
  // show here.
  EXPECT_TRUE(host.IsFullscreen()) << "a plain Return must not toggle back";
}

// ---- game controllers ----

// A virtual controller with every standard button and axis, plugged in while
// the host runs and pulled out again.
class SdlHostControllers : public TDesktopTest {
 protected:
  void SetUp() override {
    TDesktopTest::SetUp();
    // A skip or a failed assertion in the base SetUp returns only from that function, so it has to
    // be asked about here before going on without video.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  // The two fields tell what is still plugged in, so this also works for a test that never plugged
  // anything or stopped halfway. The joystick is closed before its device is detached, and both
  // before the subsystem and SDL itself shut down.
  void TearDown() override {
    if (FJoystick != nullptr) SDL_JoystickClose(FJoystick);
    if (FIndex >= 0) SDL_JoystickDetachVirtual(FIndex);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    TDesktopTest::TearDown();
  }
  // Created with the full number of axes and buttons, so the SDL_CONTROLLER constants can be used
  // directly as indices. A failed assertion here returns only to the caller; the wait for
  // ControllerCount that follows in the tests is what stops them.
  void Plug() {
    FIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(FIndex, 0) << SDL_GetError();
    FJoystick = SDL_JoystickOpen(FIndex);
    ASSERT_NE(FJoystick, nullptr) << SDL_GetError();
  }
  void Unplug() {
    SDL_JoystickClose(FJoystick);
    // Clearing both fields keeps TearDown from closing the device a second time and leaves the
    // fixture ready for another Plug.
    FJoystick = nullptr;
    SDL_JoystickDetachVirtual(FIndex);
    FIndex = -1;
  }

  int FIndex = -1;
  SDL_Joystick* FJoystick = nullptr;
};

struct THeld {
  bool Left, Right, Up, Down, Fire;
  bool operator==(const THeld&) const = default;
};

// Lets gtest print a mismatch as, for example, "L1 R0 U0 D0 F0".
std::ostream& operator<<(std::ostream& os, const THeld& h) {
  return os << "L" << h.Left << " R" << h.Right << " U" << h.Up << " D" << h.Down << " F" << h.Fire;
}

// Space, Return and Control are folded into one Fire flag, so a case does not depend on which of
// them a button stands for.
THeld HeldOf(const TSdlHost& host) {
  return {host.IsKeyDown(vk::Left), host.IsKeyDown(vk::Right), host.IsKeyDown(vk::Up),
          host.IsKeyDown(vk::Down),
          host.IsKeyDown(vk::Space) || host.IsKeyDown(vk::Return) || host.IsKeyDown(vk::Control)};
}

TEST_F(SdlHostControllers, PadAndStickFeedTheDirectionAndFireKeys) {
  struct TCase {
    const char* Name;
    int Button;  // or -1
    int Axis;    // or -1
    Sint16 Value;
    THeld Want;
  };
  // The axis cases fix the edge of the dead zone: -8000 is still inside it and 8001 is past it.
  // Negative Y is up, as SDL counts it. An empty Want means that nothing may be held.
  const TCase cases[] = {
      {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, {true, false, false, false, false}},
      {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0, {false, true, false, false, false}},
      {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, {false, false, true, false, false}},
      {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, {false, false, false, true, false}},
      {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, {false, false, false, false, true}},
      {"Start", SDL_CONTROLLER_BUTTON_START, -1, 0, {false, false, false, false, true}},
      {"B does nothing", SDL_CONTROLLER_BUTTON_B, -1, 0, {}},
      // Back is Escape, which quits (below), not a game key.
      {"Back moves and fires nothing", SDL_CONTROLLER_BUTTON_BACK, -1, 0, {}},
      {"stick full left",
       -1,
       SDL_CONTROLLER_AXIS_LEFTX,
       -32768,
       {true, false, false, false, false}},
      {"stick just past the dead zone",
       -1,
       SDL_CONTROLLER_AXIS_LEFTX,
       8001,
       {false, true, false, false, false}},
      {"stick inside the dead zone", -1, SDL_CONTROLLER_AXIS_LEFTX, -8000, {}},
      {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -20000, {false, false, true, false, false}},
      {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 32767, {false, false, false, true, false}},
      {"right stick does nothing", -1, SDL_CONTROLLER_AXIS_RIGHTX, -32768, {}},
  };
  TSdlHost host;
  ASSERT_NE(host.Window(), nullptr) << SDL_GetError();
  host.Show();
  auto pump = [&] { host.HandleEvents(); };
  ASSERT_TRUE(PollUntil(pump, [&] { return host.IsFocused(); }));
  Plug();
  ASSERT_TRUE(PollUntil(pump, [&] { return host.ControllerCount() == 1; }));
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    if (k.Button >= 0) SDL_JoystickSetVirtualButton(FJoystick, k.Button, SDL_PRESSED);
    if (k.Axis >= 0) SDL_JoystickSetVirtualAxis(FJoystick, k.Axis, k.Value);
    // The virtual state is set in this process, with no X server in between, so a single pump has
    // to be enough.
    pump();
    EXPECT_EQ(HeldOf(host), k.Want);
    if (k.Button >= 0) SDL_JoystickSetVirtualButton(FJoystick, k.Button, SDL_RELEASED);
    if (k.Axis >= 0) SDL_JoystickSetVirtualAxis(FJoystick, k.Axis, 0);
    pump();
    // Back to neutral after every case: it checks that the release is seen and keeps one input
    // from leaking into the next.
    EXPECT_EQ(HeldOf(host), THeld{});
  }
}

// A player with only a controller can leave: Back is Escape.
TEST_F(SdlHostControllers, BackQuitsTheGame) {
  TDesktopGame game;
  ASSERT_NE(game.Form, nullptr) << SDL_GetError();
  auto pump = [&] { game.Pump(); };
  ASSERT_TRUE(PollUntil(pump, [&] { return game.Host.IsFocused(); }));
  Plug();
  ASSERT_TRUE(PollUntil(pump, [&] { return game.Host.ControllerCount() == 1; }));
  // Polled once with nothing pressed, to show that plugging in a controller does not quit by
  // itself. Later, Back reads as Escape after the pump, and PollInput turns that into the close
  // request.
  game.Form->PollInput();
  EXPECT_FALSE(game.Host.CloseRequested());
  SDL_JoystickSetVirtualButton(FJoystick, SDL_CONTROLLER_BUTTON_BACK, SDL_PRESSED);
  pump();
  EXPECT_TRUE(game.Host.IsKeyDown(vk::Escape));
  game.Form->PollInput();
  EXPECT_TRUE(game.Host.CloseRequested());
}

TEST_F(SdlHostControllers, HotPlugAndFocusRules) {
  TDesktopGame game;
  ASSERT_NE(game.Form, nullptr) << SDL_GetError();
  auto pump = [&] { game.Pump(); };
  ASSERT_TRUE(PollUntil(pump, [&] { return game.Host.IsFocused(); }));
  EXPECT_EQ(game.Host.ControllerCount(), 0);
  Plug();
  ASSERT_TRUE(PollUntil(pump, [&] { return game.Host.ControllerCount() == 1; }));

  // Through the game's own input step, like the keyboard.
  SDL_JoystickSetVirtualButton(FJoystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_PRESSED);
  pump();
  game.Form->PollInput();
  EXPECT_TRUE(game.Form->FKeyLeft);

  // With another window focused the held pad counts for nothing.
  SDL_Window* other = SDL_CreateWindow("other", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
  ASSERT_NE(other, nullptr) << SDL_GetError();
  SDL_SetWindowInputFocus(other);
  ASSERT_TRUE(PollUntil(pump, [&] { return !game.Host.IsFocused(); }));
  game.Form->PollInput();
  EXPECT_FALSE(game.Form->FKeyLeft);
  EXPECT_FALSE(game.Host.IsKeyDown(vk::Left));
  // Back: held across the change of focus, it counts once let go.
  SDL_RaiseWindow(game.Host.Window());
  SDL_SetWindowInputFocus(game.Host.Window());
  ASSERT_TRUE(PollUntil(pump, [&] { return game.Host.IsFocused(); }));
  // The button has not moved since before the focus was lost, so it must not count yet. Only the
  // release and the new press below, both seen with the focus, make it count.
  EXPECT_FALSE(game.Host.IsKeyDown(vk::Left));
  SDL_JoystickSetVirtualButton(FJoystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_RELEASED);
  pump();
  EXPECT_FALSE(game.Host.IsKeyDown(vk::Left));
  SDL_JoystickSetVirtualButton(FJoystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_PRESSED);
  pump();
  EXPECT_TRUE(game.Host.IsKeyDown(vk::Left));
  SDL_DestroyWindow(other);

  // Pulled out while held: closed, and nothing stays down.
  Unplug();
  // The left button was never released before the unplugging, so the host must drop the held state
  // along with the controller.
  ASSERT_TRUE(PollUntil(pump, [&] { return game.Host.ControllerCount() == 0; }));
  game.Form->PollInput();
  EXPECT_FALSE(game.Form->FKeyLeft);

  // And a new one is picked up again.
  Plug();
  // This second controller is left plugged in; TearDown detaches it, after the game and its host
  // have already been destroyed at the end of the test body.
  EXPECT_TRUE(PollUntil(pump, [&] { return game.Host.ControllerCount() == 1; }));
}

}  // namespace
}  // namespace halvek
