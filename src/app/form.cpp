/*
 * Brings the game window up, takes it down and answers its repaint events. FormCreate prepares the
 * buffers, clock and sound before idle ticks are let in, and FormDestroy stops ticks and sound
 * before freeing the buffers. Resizing and painting both end in a full present.
 */
#include "app/form.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace halvek {

namespace {
constexpr const char* kCaption = "HALVEK - Grid Sectors";
constexpr std::uint32_t kNoiseSeedStart = 0x55AA33CC;
}  // namespace

void TForm1::FormCreate() {
  FRandom.Seed(static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  // FAudioLock exists with the object, before anything could use it.
  FHost->SetCaption(kCaption);
  FHost->SetClientSize(kPlayfieldWidth, kPlayfieldHeight);
  FHost->CenterOnScreen();
  // The defaulted destructor does not free these two buffers; FormDestroy does.
  FBackBuffer = new TBitmap(kPlayfieldWidth, kPlayfieldHeight);
  FScreenBuffer = new TScreenBuffer();
  const char* check = std::getenv("HALVEK_CHECK_PRESENT");
  // Just the exact value "1" turns the check on, and a flag set beforehand survives.
  FPresentCheck = FPresentCheck || (check != nullptr && std::strcmp(check, "1") == 0);
  FFreq = FHost->QueryFrequency();
  FLastTick = FHost->QueryCounter();
  FNoiseSeed = kNoiseSeedStart;
  FHighScore = kHighScoreStart;
  FStage = stAttract;
  InitAudio();
  FHost->SetIdleHandler(true);
}

void TForm1::FormDestroy() {
  FHost->SetIdleHandler(false);
  DoneAudio();
  // Clear each field before freeing, so a late paint finds nothing to draw.
  TScreenBuffer* screen = FScreenBuffer;
  FScreenBuffer = nullptr;
  delete screen;
  TBitmap* back = FBackBuffer;
  FBackBuffer = nullptr;
  delete back;
}

void TForm1::FormResize() {
  FPresentWhole = true;
  PresentFrame();
}

void TForm1::FormPaint() {
  FPresentWhole = true;
  PresentFrame();
}

int TForm1::WMEraseBkgnd() {
  // Nonzero tells Windows the background is already erased.
  return 1;
}

}  // namespace halvek
