#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/form.h"
#include "platform/headless/headless_host.h"
#include "support/alloc_counter.h"
#include "support/voices.h"

namespace halvek {
namespace {

void StartHum(TForm1& f) {
  f.FStage = stVoltbikes;
  f.FVoltbikes[0].Alive = true;
  f.FGameTime = 1.25;
}

class AudioStream : public ::testing::Test {
 protected:
  THeadlessHost host;
  std::unique_ptr<TForm1> form = std::make_unique<TForm1>(host);

  void TearDown() override { form->FormDestroy(); }

  THeadlessWaveOut& Device() { return *host.Audio(); }
  TWaveHeader* Header(int i) { return &form->FWaveHeaders[i]; }
};

TEST_F(AudioStream, OpensWithFourPreparedBuffersQueuedInOrder) {
  form->FormCreate();
  ASSERT_NE(host.Audio(), nullptr);
  EXPECT_EQ(form->FWaveOut.load(), host.Audio());
  EXPECT_EQ(Device().Prepared, 4);
  ASSERT_EQ(Device().WriteOrder.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Device().WriteOrder[i], Header(i));
    EXPECT_EQ(Header(i)->Data, form->FWaveBuffers[i]);
    EXPECT_EQ(Header(i)->BufferLength, 1024u);
    EXPECT_EQ(Header(i)->Flags, WHDR_PREPARED | WHDR_INQUEUE);
  }
  EXPECT_EQ(Device().QueuedCount(), 4);
}

// The played stream is one unbroken run of the synthesizer, buffer after
// buffer, whatever the buffer boundaries.
TEST_F(AudioStream, BuffersCirculateAndCarryTheFollowingSamples) {
  THeadlessHost refHost;
  auto reference = std::make_unique<TForm1>(refHost);
  reference->FNoiseSeed = kStartSeed;
  FireVoices(*reference);
  FireVoices(*form);

  form->FormCreate();
  // The hum from the fifth buffer on: what the game does after start-up.
  StartHum(*form);
  constexpr int kPlayed = 12;
  ASSERT_EQ(Device().PlayAll(kPlayed), kPlayed);

  std::vector<std::int16_t> want(kPlayed * 512);
  reference->FillAudio(want.data(), 4 * 512);
  StartHum(*reference);
  reference->FillAudio(want.data() + 4 * 512, (kPlayed - 4) * 512);
  EXPECT_EQ(Device().Captured, want);

  ASSERT_EQ(Device().WriteOrder.size(), 4u + kPlayed);
  for (std::size_t k = 0; k < Device().WriteOrder.size(); ++k)
    EXPECT_EQ(Device().WriteOrder[k], Header(static_cast<int>(k % 4))) << "write " << k;
  EXPECT_EQ(Device().QueuedCount(), 4);
  // The four buffers now queued hold the next fills, and nothing more ran.
  std::vector<std::int16_t> queued(4 * 512);
  reference->FillAudio(queued.data(), 4 * 512);
  EXPECT_EQ(form->FNoiseSeed, reference->FNoiseSeed);
}

// A device that plays the first buffer the moment it is queued, as a fast
// sound card may: it comes back before the others are even filled.
class TEagerWaveOut : public TWaveOutDevice {
 public:
  TEagerWaveOut(TWaveOutProc proc, void* instance) : FProc(proc), FInstance(instance) {}
  std::vector<TWaveHeader*> Writes;
  void PrepareHeader(TWaveHeader*) override {}
  void Write(TWaveHeader* header) override {
    Writes.push_back(header);
    if (Writes.size() == 1) FProc(this, WOM_DONE, FInstance, header, 0);
  }
  void Reset() override {}
  void UnprepareHeader(TWaveHeader*) override {}
  void Close() override {}

 private:
  TWaveOutProc FProc;
  void* FInstance;
};

class TEagerHost : public THeadlessHost {
 public:
  std::unique_ptr<TEagerWaveOut> Device;
  TWaveOutDevice* OpenWaveOut(const TWaveFormat&, TWaveOutProc proc, void* instance) override {
    Device = std::make_unique<TEagerWaveOut>(proc, instance);
    return Device.get();
  }
};

TEST(AudioStreamStart, BufferReturningDuringStartUpGoesOutAgain) {
  TEagerHost host;
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  const std::vector<TWaveHeader*> want = {&form->FWaveHeaders[0], &form->FWaveHeaders[0],
                                          &form->FWaveHeaders[1], &form->FWaveHeaders[2],
                                          &form->FWaveHeaders[3]};
  EXPECT_EQ(host.Device->Writes, want);
  form->FormDestroy();
}

TEST_F(AudioStream, ShutDownStopsRefillsAndReleasesEverything) {
  form->FormCreate();
  ASSERT_EQ(Device().PlayAll(3), 3);
  const std::size_t writes = Device().WriteOrder.size();
  form->DoneAudio();
  EXPECT_EQ(form->FWaveOut.load(), nullptr);
  EXPECT_EQ(Device().Resets, 1);
  EXPECT_EQ(Device().Unprepared, 4);
  EXPECT_TRUE(Device().Closed);
  // The buffers the reset handed back were not queued again.
  EXPECT_EQ(Device().QueuedCount(), 0);
  EXPECT_EQ(Device().WriteOrder.size(), writes);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Header(i)->Flags, 0u) << i;

  // A straggler after shut-down is neither refilled nor queued.
  const std::uint32_t seed = form->FNoiseSeed;
  FireVoices(*form);
  std::uint8_t before[kWaveBufferBytes];
  std::memcpy(before, form->FWaveBuffers[1], sizeof before);
  Device().Notify(WOM_DONE, form.get(), Header(1));
  EXPECT_EQ(form->FNoiseSeed, seed);
  EXPECT_EQ(std::memcmp(before, form->FWaveBuffers[1], sizeof before), 0);
  EXPECT_EQ(Device().WriteOrder.size(), writes);

  form->DoneAudio();
  EXPECT_EQ(Device().Resets, 1);
  EXPECT_EQ(Device().Unprepared, 4);
}

TEST_F(AudioStream, OnlyBufferDoneWithAFormRefills) {
  form->FormCreate();
  struct TCase {
    const char* name;
    unsigned msg;
    bool withForm;
    bool withHeader;
  };
  const TCase cases[] = {
      {"no instance", WOM_DONE, false, true},
      {"open", WOM_OPEN, true, true},
      {"close", WOM_CLOSE, true, true},
      {"no header", WOM_DONE, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t seed = form->FNoiseSeed;
    const std::size_t writes = Device().WriteOrder.size();
    Device().Notify(c.msg, c.withForm ? form.get() : nullptr, c.withHeader ? Header(0) : nullptr);
    EXPECT_EQ(form->FNoiseSeed, seed);
    EXPECT_EQ(Device().WriteOrder.size(), writes);
    EXPECT_EQ(Device().QueuedCount(), 4);
  }
}

TEST_F(AudioStream, FailedOpenMeansSilenceAndANormalGame) {
  host.FailAudioOpen = true;
  form->FormCreate();
  EXPECT_EQ(form->FWaveOut.load(), nullptr);
  EXPECT_EQ(host.Audio(), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Header(i)->Flags, 0u) << i;
  EXPECT_EQ(form->FNoiseSeed, kStartSeed);  // nothing was synthesized

  auto frame = [&] {
    host.AdvanceClock(1.0 / 60);
    bool done = true;
    form->AppIdle(done);
  };
  host.SetKey(vk::Space, true);
  frame();
  host.SetKey(vk::Space, false);
  frame();
  EXPECT_EQ(form->FStage, stHub);
  host.SetKey(vk::Right, true);
  frame();
  // The trigger still does its work; nobody hears it.
  EXPECT_EQ(form->FSelectEnv, 0.8);
  EXPECT_EQ(form->FSelectedQuad, 1);
}

TEST_F(AudioStream, RefillsAllocateNothing) {
  form->FormCreate();
  Device().Capture = false;
  Device().WriteOrder.reserve(256);
  StartHum(*form);
  {
    test_support::TAllocWatch watch;
    FireVoices(*form);
    form->StartSelectVoice();
    Device().PlayAll(64);
  }
  EXPECT_EQ(test_support::AllocationsWhileArmed(), 0u);
}

// The device thread pumps buffers while the game thread fires triggers and
// changes what the hum reads; run under ThreadSanitizer this checks the
// locking, and the stream must still come apart cleanly at the end.
TEST(AudioThreads, TriggersWhileTheDevicePumps) {
  THeadlessHost host;
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  THeadlessWaveOut& device = *host.Audio();
  device.Capture = false;

  std::atomic<bool> stop{false};
  std::atomic<int> played{0};
  std::thread pump([&] {
    while (!stop.load()) {
      if (device.PlayOne())
        played.fetch_add(1);
      else
        std::this_thread::yield();
    }
  });

  for (int i = 0; played.load() < 300; ++i) {
    form->StartLaserVoice();
    form->KickExplosionVoice();
    if (i % 3 == 0) form->StartSelectVoice();
    if (i % 7 == 0) form->StartFanfareVoice();
    form->FStage = (i % 2 == 0) ? stVoltbikes : stHub;
    form->FVoltbikes[0].Alive = (i % 5 != 0);
    form->FVoltbikeTurbo = (i % 4 == 0);
    form->FGameTime = form->FGameTime + 0.016;
    std::this_thread::yield();
  }
  // Shut down while the pump is still running.
  form->DoneAudio();
  const std::size_t writes = device.WriteOrder.size();
  EXPECT_EQ(device.QueuedCount(), 0);
  stop = true;
  pump.join();
  EXPECT_EQ(device.WriteOrder.size(), writes);
  for (const TWaveHeader& h : form->FWaveHeaders) EXPECT_EQ(h.Flags, 0u);
  form->FormDestroy();
}

// Start-up and shut-down over and over with the device thread busy, so that
// a refill racing the shut-down gets its chance.
TEST(AudioThreads, ShutDownRacingARefill) {
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    THeadlessHost host;
    auto form = std::make_unique<TForm1>(host);
    FireVoices(*form);
    form->FormCreate();
    THeadlessWaveOut& device = *host.Audio();
    device.Capture = false;
    std::atomic<bool> started{false};
    std::thread pump([&] {
      started = true;
      while (device.PlayOne()) {
      }
    });
    while (!started.load()) std::this_thread::yield();
    form->FormDestroy();
    EXPECT_EQ(device.QueuedCount(), 0);
    pump.join();
    for (const TWaveHeader& h : form->FWaveHeaders) EXPECT_EQ(h.Flags, 0u);
  }
}

}  // namespace
}  // namespace halvek
