#include <cmath>

#include "app/form.h"

namespace halvek {

namespace {
constexpr double kMaxFrameDt = 0.05;
}

double TForm1::ClampFrameDt(double dt) {
  // A clock set back (by hand, or a virtual machine restored) is no time at
  // all: a negative step would run every timer and movement backwards.
  if (dt < 0) return 0;
  return dt > kMaxFrameDt || std::isnan(dt) ? kMaxFrameDt : dt;
}

void TForm1::StepGame() {
  const std::int64_t now = FHost->QueryCounter();
  const double dt = ClampFrameDt(static_cast<double>(static_cast<long double>(now - FLastTick) /
                                                     static_cast<long double>(FFreq)));
  FLastTick = now;
  FGameTime = FGameTime + dt;
  PollInput();
  UpdateGame(dt);
  // A game played with a controller may touch no key for minutes; the title
  // and game-over screens, or a window in the background, let the screen
  // blank as usual.
  const bool playing = FStage != stAttract && FStage != stGameOver;
  FHost->KeepDisplayAwake(playing && FHost->IsFocused());
}

void TForm1::AppIdle(bool& Done) {
  StepGame();
  RenderFrame();
  PresentFrame();
  PaceFrame();
  Done = false;
}

void TForm1::PaceFrame() {
  if (FFrameCap <= 0 || FFreq <= 0) {
    FHost->SleepMs(1);
    return;
  }
  // Each frame has its turn of 1/N s, counted on from the last one's, so
  // whole-millisecond sleeps still average N frames a second. A frame that
  // overran its turn by more than a turn starts the count afresh rather
  // than hurrying to catch up.
  const std::int64_t period = FFreq / FFrameCap;
  const std::int64_t now = FHost->QueryCounter();
  if (FNextFrameTick == 0 || now - FNextFrameTick > period) FNextFrameTick = now;
  FNextFrameTick += period;
  const std::int64_t ms = (FNextFrameTick - now) * 1000 / FFreq;
  if (ms > 0) FHost->SleepMs(static_cast<int>(ms));
}

bool TForm1::KeyIsDown(int virtualKey) const {
  return FHost->IsKeyDown(virtualKey);
}

void TForm1::PollInput() {
  if (!FHost->IsFocused()) {
    FKeyLeft = FKeyRight = FKeyUp = FKeyDown = FKeyFire = false;
    return;
  }
  if (KeyIsDown(vk::Escape)) {
    FHost->CloseWindow();
    return;
  }
  FKeyLeft = KeyIsDown(vk::Left) || KeyIsDown(vk::A);
  FKeyRight = KeyIsDown(vk::Right) || KeyIsDown(vk::D);
  FKeyUp = KeyIsDown(vk::Up) || KeyIsDown(vk::W);
  FKeyDown = KeyIsDown(vk::Down) || KeyIsDown(vk::S);
  FKeyFire = KeyIsDown(vk::Space) || KeyIsDown(vk::Return) || KeyIsDown(vk::Control);
  const THalvekStage stage = FStage;
  if ((stage == stAttract || stage == stGameOver) && FKeyFire) {
    // Holding fire starts one game only: the lock stays until a focused poll finds fire up.
    if (!FFireLock) {
      FFireLock = true;
      StartNewGame();
    }
  } else if (!FKeyFire) {
    FFireLock = false;
  }
}

}  // namespace halvek
