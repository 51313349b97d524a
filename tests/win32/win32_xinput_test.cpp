// Game controllers through XInput, read from a fake table of the four user
// slots: the mapping onto the game keys, which slots count, how often the
// slots are asked (an empty one is slow to ask), and the focus rule.
#include "platform/win32/win32_xinput.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "app/form.h"
#include "platform/win32/win32_host.h"

namespace halvek {
namespace {

// The four slots as the test sets them, and how often each was asked.
struct TFakeXInput {
  static inline TFakeXInput* Current = nullptr;
  bool Connected[4] = {};
  XINPUT_GAMEPAD Pad[4] = {};
  int Calls[4] = {};

  TFakeXInput() { Current = this; }
  ~TFakeXInput() { Current = nullptr; }

  static DWORD WINAPI GetState(DWORD slot, XINPUT_STATE* state) {
    TFakeXInput& f = *Current;
    if (slot >= 4) return ERROR_BAD_ARGUMENTS;
    ++f.Calls[slot];
    if (!f.Connected[slot]) return ERROR_DEVICE_NOT_CONNECTED;
    *state = XINPUT_STATE{};
    state->dwPacketNumber = static_cast<DWORD>(f.Calls[slot]);
    state->Gamepad = f.Pad[slot];
    return ERROR_SUCCESS;
  }
};

struct THeld {
  bool Left, Right, Up, Down, Fire;
  bool operator==(const THeld&) const = default;
};

std::ostream& operator<<(std::ostream& os, const THeld& h) {
  return os << "L" << h.Left << " R" << h.Right << " U" << h.Up << " D" << h.Down << " F" << h.Fire;
}

// One frame's questions, as the game asks them.
THeld HeldOf(TXInputPads& pads, ULONGLONG now) {
  return {pads.Held(vk::Left, now), pads.Held(vk::Right, now), pads.Held(vk::Up, now),
          pads.Held(vk::Down, now), pads.Held(vk::Space, now)};
}

constexpr THeld kNothing{};
constexpr THeld kLeft{true, false, false, false, false};
constexpr THeld kRight{false, true, false, false, false};
constexpr THeld kUp{false, false, true, false, false};
constexpr THeld kDown{false, false, false, true, false};
constexpr THeld kFire{false, false, false, false, true};

TEST(Win32XInput, PadAndStickFeedTheDirectionAndFireKeys) {
  struct TCase {
    const char* Name;
    XINPUT_GAMEPAD Pad;  // buttons, triggers, left stick x and y, right stick x and y
    THeld Want;
  };
  const TCase cases[] = {
      {"d-pad left", {XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 0, 0, 0, 0}, kLeft},
      {"d-pad right", {XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 0, 0, 0, 0}, kRight},
      {"d-pad up", {XINPUT_GAMEPAD_DPAD_UP, 0, 0, 0, 0, 0, 0}, kUp},
      {"d-pad down", {XINPUT_GAMEPAD_DPAD_DOWN, 0, 0, 0, 0, 0, 0}, kDown},
      {"A", {XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0}, kFire},
      {"Start", {XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0}, kFire},
      {"B does nothing", {XINPUT_GAMEPAD_B, 0, 0, 0, 0, 0, 0}, kNothing},
      {"X does nothing", {XINPUT_GAMEPAD_X, 0, 0, 0, 0, 0, 0}, kNothing},
      {"Y does nothing", {XINPUT_GAMEPAD_Y, 0, 0, 0, 0, 0, 0}, kNothing},
      // Back is Escape (below), which neither moves nor fires.
      {"back, shoulders, stick clicks and triggers move and fire nothing",
       {XINPUT_GAMEPAD_BACK | XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_RIGHT_SHOULDER |
            XINPUT_GAMEPAD_LEFT_THUMB | XINPUT_GAMEPAD_RIGHT_THUMB,
        255, 255, 0, 0, 0, 0},
       kNothing},
      {"stick full left", {0, 0, 0, -32768, 0, 0, 0}, kLeft},
      {"stick just past the dead zone right", {0, 0, 0, 8001, 0, 0, 0}, kRight},
      {"stick inside the dead zone left", {0, 0, 0, -8000, 0, 0, 0}, kNothing},
      {"stick inside the dead zone right", {0, 0, 0, 8000, 0, 0, 0}, kNothing},
      // XInput's y grows upwards.
      {"stick up", {0, 0, 0, 0, 20000, 0, 0}, kUp},
      {"stick full down", {0, 0, 0, 0, -32768, 0, 0}, kDown},
      {"stick just past the dead zone down", {0, 0, 0, 0, -8001, 0, 0}, kDown},
      {"stick inside the dead zone up", {0, 0, 0, 0, 8000, 0, 0}, kNothing},
      {"stick inside the dead zone down", {0, 0, 0, 0, -8000, 0, 0}, kNothing},
      {"stick up and left at once",
       {0, 0, 0, -20000, 20000, 0, 0},
       {true, false, true, false, false}},
      {"right stick does nothing", {0, 0, 0, 0, 0, -32768, 32767}, kNothing},
  };
  TFakeXInput fake;
  fake.Connected[0] = true;
  TXInputPads pads(&TFakeXInput::GetState);
  ULONGLONG now = 0;
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    fake.Pad[0] = k.Pad;
    EXPECT_EQ(HeldOf(pads, now += 16), k.Want);
    fake.Pad[0] = XINPUT_GAMEPAD{};
    EXPECT_EQ(HeldOf(pads, now += 16), kNothing);
  }
}

TEST(Win32XInput, EveryConnectedSlotCountsAndNoOther) {
  struct TCase {
    const char* Name;
    bool Connected[4];
    WORD Buttons[4];
    THeld Want;
  };
  const TCase cases[] = {
      {"a controller in slot 3 only",
       {false, false, false, true},
       {0, 0, 0, XINPUT_GAMEPAD_DPAD_DOWN},
       kDown},
      {"two controllers, each holding its own",
       {true, false, true, false},
       {XINPUT_GAMEPAD_DPAD_LEFT, 0, XINPUT_GAMEPAD_A, 0},
       {true, false, false, false, true}},
      {"unplugged: what it held last is gone",
       {false, false, false, false},
       {XINPUT_GAMEPAD_DPAD_LEFT, XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_START, XINPUT_GAMEPAD_DPAD_UP},
       kNothing},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TFakeXInput fake;
    for (int i = 0; i < 4; ++i) {
      fake.Connected[i] = k.Connected[i];
      fake.Pad[i].wButtons = k.Buttons[i];
    }
    TXInputPads pads(&TFakeXInput::GetState);
    EXPECT_EQ(HeldOf(pads, 0), k.Want);
    EXPECT_EQ(pads.Connected(), k.Connected[0] + k.Connected[1] + k.Connected[2] + k.Connected[3]);
  }
}

TEST(Win32XInput, SlotsAreReadOnceAFrameAndAnEmptyOneOnlyEverySecond) {
  TFakeXInput fake;
  TXInputPads pads(&TFakeXInput::GetState);
  EXPECT_EQ(HeldOf(pads, 0), kNothing);
  for (int c : fake.Calls) EXPECT_EQ(c, 1);

  // Plugged in half a second later: not looked for until a second has gone.
  ULONGLONG now = 0;
  for (; now < 500; now += 16) HeldOf(pads, now);
  fake.Connected[1] = true;
  fake.Pad[1].wButtons = XINPUT_GAMEPAD_DPAD_LEFT;
  for (; now < TXInputPads::kReprobeMs; now += 16) EXPECT_EQ(HeldOf(pads, now), kNothing);
  for (int c : fake.Calls) EXPECT_EQ(c, 1);
  EXPECT_EQ(HeldOf(pads, now), kLeft);
  EXPECT_EQ(pads.Connected(), 1);

  // A connected pad is read every frame, once for the five keys.
  const int before = fake.Calls[1];
  for (int frame = 1; frame <= 3; ++frame) {
    now += 16;
    EXPECT_EQ(HeldOf(pads, now), kLeft);
    EXPECT_EQ(fake.Calls[1], before + frame);
  }
  // Pulled out: gone at the next frame, then probed again a second later.
  fake.Connected[1] = false;
  EXPECT_EQ(HeldOf(pads, now += 16), kNothing);
  const int unplugged = fake.Calls[1];
  const ULONGLONG gone = now;
  for (now += 16; now < gone + TXInputPads::kReprobeMs; now += 16) HeldOf(pads, now);
  EXPECT_EQ(fake.Calls[1], unplugged);
  HeldOf(pads, gone + TXInputPads::kReprobeMs);
  EXPECT_EQ(fake.Calls[1], unplugged + 1);
}

TEST(Win32XInput, WithoutAnXInputDllThereAreNoControllers) {
  const wchar_t* const missing[] = {L"halvek_no_such_xinput.dll", L"halvek_nor_this_one.dll"};
  EXPECT_EQ(LoadXInput(missing, 2), nullptr);
  TXInputPads pads(nullptr);
  EXPECT_EQ(HeldOf(pads, 0), kNothing);
  pads.Poll(5000);
  EXPECT_EQ(pads.Connected(), 0);
}

TEST(Win32XInput, TheSystemsXInputCanBeAsked) {
  // Our own declaration of the call against the real DLL (Wine has one);
  // whatever is plugged in, every slot answers.
  if (SystemXInput() == nullptr) GTEST_SKIP() << "no XInput DLL";
  XINPUT_STATE state{};
  for (DWORD slot = 0; slot < XUSER_MAX_COUNT; ++slot) {
    const DWORD result = SystemXInput()(slot, &state);
    EXPECT_TRUE(result == ERROR_SUCCESS || result == ERROR_DEVICE_NOT_CONNECTED) << result;
  }
}

// The host with the focus and the keyboard faked; its controllers read the
// fake table.
class TPadHost : public TWin32Host {
 public:
  bool Focused = true;
  bool IsFocused() const override { return Focused; }

 protected:
  bool KeyHeldNow(int) const override { return false; }
};

TEST(Win32XInput, ControllersReachTheGameOnlyWhileTheWindowHasTheFocus) {
  TFakeXInput fake;
  fake.Connected[2] = true;
  fake.Pad[2].wButtons = XINPUT_GAMEPAD_DPAD_LEFT | XINPUT_GAMEPAD_A;
  TPadHost host;
  host.Pads() = TXInputPads(&TFakeXInput::GetState);
  auto form = std::make_unique<TForm1>(host);
  form->FStage = stHub;

  form->PollInput();
  EXPECT_TRUE(form->FKeyLeft);
  EXPECT_TRUE(form->FKeyFire);
  EXPECT_FALSE(form->FKeyRight);

  host.Focused = false;
  EXPECT_FALSE(host.IsKeyDown(vk::Left));
  EXPECT_FALSE(host.IsKeyDown(vk::Space));
  form->PollInput();
  EXPECT_FALSE(form->FKeyLeft);
  EXPECT_FALSE(form->FKeyFire);

  host.Focused = true;
  form->PollInput();
  EXPECT_TRUE(form->FKeyLeft);
}

// The game in a real window, one controller in the fake table's slot 0.
class Win32PadGame : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.Connected[0] = true;
    host.Pads() = TXInputPads(&TFakeXInput::GetState);
    form = std::make_unique<TForm1>(host);
    ASSERT_TRUE(host.CreateMainWindow(*form));
  }
  void TearDown() override { host.DestroyMainWindow(); }

  TFakeXInput fake;
  TPadHost host;
  std::unique_ptr<TForm1> form;
};

// A player with only a controller can leave: Back is Escape, and the game
// quits on it as on the key.
TEST_F(Win32PadGame, BackQuitsTheGame) {
  form->PollInput();
  EXPECT_TRUE(host.PumpMessages());
  fake.Pad[0].wButtons = XINPUT_GAMEPAD_BACK;
  form->PollInput();
  EXPECT_FALSE(host.PumpMessages()) << "Back did not close the window";
  EXPECT_TRUE(host.QuitReceived());
}

// A button held while another window had the focus counts, like a key, only
// once it has been let go after the focus came back.
TEST_F(Win32PadGame, AButtonHeldAcrossAChangeOfFocusCountsOnceReleased) {
  host.Focused = false;
  fake.Pad[0].wButtons = XINPUT_GAMEPAD_BACK | XINPUT_GAMEPAD_A;
  form->PollInput();
  host.Focused = true;
  SendMessageW(host.Window(), WM_SETFOCUS, 0, 0);
  for (int frame = 0; frame < 3; ++frame) form->PollInput();
  EXPECT_TRUE(host.PumpMessages()) << "Back held from the other window quit the game";
  EXPECT_EQ(form->FStage, stAttract) << "A held from the other window started a game";
  fake.Pad[0].wButtons = 0;
  form->PollInput();
  fake.Pad[0].wButtons = XINPUT_GAMEPAD_A;
  form->PollInput();
  EXPECT_EQ(form->FStage, stHub);
}

}  // namespace
}  // namespace halvek
