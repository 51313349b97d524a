#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>

#include "app/form.h"
#include "platform/headless/headless_host.h"
#include "support/alloc_counter.h"

namespace halvek {
namespace {

using test_support::AllocationsWhileArmed;
using test_support::FirstArmedAllocationSize;
using test_support::TAllocWatch;

// Plays through every stage with scripted and random keys, pumping the sound
// card as a real one would drain it.
class TTour {
 public:
  TTour(THeadlessHost& host, TForm1& form) : FHost(host), FForm(form) {}

  void Run(unsigned seed) {
    FRng.seed(seed);
    Frames(30, false);  // attract
    Press(vk::Space);   // new game
    Release();
    Frames(60, true);  // the hub, wandering
    for (int q = 0; q < 4; ++q) {
      FForm.EnterSector(q);
      Frames(400, true);
      // However the arena went, clear it and sit through the pause.
      FForm.EnterSector(q);
      Frames(5, true);
      FForm.SectorCleared(q);
      Frames(40, false);
    }
    // A level-up on the way back to the hub, then a lost disc.
    for (bool& c : FForm.FQuadCleared) c = true;
    FForm.FStage = stStageClear;
    FForm.FStageClearTimer = 0.1;
    Frames(10, false);
    FForm.EnterSector(1);
    FForm.LoseLife();
    Frames(40, false);
    // Game over, and a new game from there.
    FForm.EnterSector(2);
    FForm.FLives = 1;
    FForm.LoseLife();
    Frames(60, false);
    Press(vk::Return);
    Release();
  }

 private:
  void Frame() {
    FHost.AdvanceClock(1.0 / 60);
    bool done = true;
    FForm.AppIdle(done);
    FStagesSeen |= 1u << FForm.FStage;
    // 22050 samples a second leave the device in buffers of 512.
    FPendingSamples += kSampleRate / 60.0;
    if (THeadlessWaveOut* audio = FHost.Audio()) {
      while (FPendingSamples >= kWaveBufferSamples) {
        audio->PlayOne();
        FPendingSamples -= kWaveBufferSamples;
      }
    }
  }
  void Frames(int n, bool randomKeys) {
    static constexpr int kKeys[] = {vk::Left, vk::Right, vk::Up,    vk::Down,   vk::A,
                                    vk::D,    vk::W,     vk::Space, vk::Control};
    for (int i = 0; i < n; ++i) {
      if (randomKeys && FRng() % 6 == 0) {
        FHost.ReleaseAllKeys();
        for (int k : kKeys) FHost.SetKey(k, FRng() % 3 == 0);
      } else if (!randomKeys) {
        FHost.ReleaseAllKeys();
      }
      Frame();
    }
  }
  void Press(int key) {
    FHost.ReleaseAllKeys();
    FHost.SetKey(key, true);
    Frame();
  }
  void Release() {
    FHost.ReleaseAllKeys();
    Frame();
  }

  THeadlessHost& FHost;
  TForm1& FForm;

 public:
  unsigned FStagesSeen = 0;

 private:
  std::mt19937 FRng;
  double FPendingSamples = 0;
};

TEST(AllocFree, EveryStageRunsWithoutTouchingTheHeap) {
  THeadlessHost host;
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  host.ResizeClient(1280, 720);
  if (THeadlessWaveOut* audio = host.Audio()) {
    // The sound card's own records, not the game's.
    audio->Capture = false;
    audio->WriteOrder.reserve(1 << 16);
  }
  TTour tour(host, *form);
  tour.Run(1);  // warm-up: the host's screen images are made here

  std::size_t count = 0, firstSize = 0;
  {
    TAllocWatch watch;
    tour.Run(2);
    tour.Run(3);
    count = AllocationsWhileArmed();
    firstSize = FirstArmedAllocationSize();
  }
  EXPECT_EQ(count, 0u) << "first allocation: " << firstSize << " bytes";
  EXPECT_EQ(tour.FStagesSeen, 0xFFu);  // all eight stages
  EXPECT_GT(host.PresentCount(), 3000);
  ASSERT_NE(host.Audio(), nullptr);
  EXPECT_GT(host.Audio()->WriteOrder.size(), 1000u);  // the sound really ran
  form->FormDestroy();
}

// Keeps the compiler from leaving out an allocation nobody looks at.
void* volatile gSink = nullptr;

// The counter itself: it must see what it is meant to catch.
TEST(AllocFree, CounterSeesAllocationsOnlyWhileArmed) {
  auto before = std::make_unique<int>(1);
  gSink = before.get();
  std::size_t armed = 0;
  {
    TAllocWatch watch;
    auto during = std::make_unique<int>(2);
    gSink = during.get();
    auto array = std::make_unique<double[]>(40);
    gSink = array.get();
    armed = AllocationsWhileArmed();
  }
  auto after = std::make_unique<int>(3);
  gSink = after.get();
  EXPECT_EQ(armed, 2u);
  EXPECT_EQ(AllocationsWhileArmed(), 2u);
  EXPECT_EQ(FirstArmedAllocationSize(), sizeof(int));
}

}  // namespace
}  // namespace halvek
