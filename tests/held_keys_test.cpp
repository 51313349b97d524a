// Keys that were already held when the main window appeared: the Escape,
// Enter or Space that closed the splash belongs to the splash. Such a key
// reads as up until the game has seen it up once.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

// Start-up with some keys held, as when they closed the splash.
struct TStartUp {
  explicit TStartUp(std::initializer_list<int> held) {
    host.FailAudioOpen = true;
    for (int k : held) host.SetKey(k, true);
    form = std::make_unique<TForm1>(host);
    form->FormCreate();
    host.Show();
  }
  ~TStartUp() { form->FormDestroy(); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      host.AdvanceClock(1.0 / 60);
      bool done = true;
      form->AppIdle(done);
    }
  }

  THeadlessHost host;
  std::unique_ptr<TForm1> form;
};

TEST(HeldOverTheSplash, EscapeDoesNotQuitUntilReleasedAndPressedAgain) {
  TStartUp s({vk::Escape});
  s.Frames(30);
  EXPECT_FALSE(s.host.CloseRequested());
  s.host.SetKey(vk::Escape, false);
  s.Frames(1);
  EXPECT_FALSE(s.host.CloseRequested());
  s.host.SetKey(vk::Escape, true);
  s.Frames(1);
  EXPECT_TRUE(s.host.CloseRequested());
}

TEST(HeldOverTheSplash, AFireKeyStartsNoGameUntilReleasedAndPressedAgain) {
  for (int key : {vk::Return, vk::Space, vk::Control}) {
    SCOPED_TRACE("key " + std::to_string(key));
    TStartUp s({key});
    s.Frames(10);
    EXPECT_EQ(s.form->FStage, stAttract);
    EXPECT_FALSE(s.form->FKeyFire);
    s.host.SetKey(key, false);
    s.Frames(1);
    s.host.SetKey(key, true);
    s.Frames(1);
    EXPECT_EQ(s.form->FStage, stHub);
  }
}

// Only what was down at the moment the window appeared is held back:
// everything pressed later counts from its first frame.
TEST(HeldOverTheSplash, KeysPressedAfterTheWindowAppearsCountAtOnce) {
  TStartUp s({vk::Space, vk::Left});
  s.Frames(2);
  s.host.SetKey(vk::Right, true);
  s.Frames(1);
  EXPECT_TRUE(s.form->FKeyRight);
  EXPECT_FALSE(s.form->FKeyLeft);
  EXPECT_FALSE(s.form->FKeyFire);
  s.host.SetKey(vk::Escape, true);
  s.Frames(1);
  EXPECT_TRUE(s.host.CloseRequested());
}

// The same rule whenever the focus comes back: the Escape or Enter that
// closed another program's window, still down, is that program's.
TEST(HeldOverAChangeOfFocus, KeysPressedElsewhereCountOnlyOnceReleased) {
  for (int key : {vk::Escape, vk::Return}) {
    SCOPED_TRACE("key " + std::to_string(key));
    TStartUp s({});
    s.Frames(2);
    s.host.SetFocused(false);
    s.host.SetKey(key, true);
    s.Frames(2);
    s.host.SetFocused(true);
    s.Frames(10);
    EXPECT_FALSE(s.host.CloseRequested());
    EXPECT_EQ(s.form->FStage, stAttract);
    s.host.SetKey(key, false);
    s.Frames(1);
    s.host.SetKey(key, true);
    s.Frames(1);
    EXPECT_TRUE(s.host.CloseRequested() || s.form->FStage == stHub);
  }
}

}  // namespace
}  // namespace halvek
