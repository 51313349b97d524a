#include "platform/sdl/sdl_waveout.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/form.h"
#include "platform/headless/headless_host.h"
#include "support/voices.h"

// SDL's side of the adapter. The adapter's call to SDL_OpenAudioDevice binds
// to the definition at the end of this file, which opens the real device
// with the adapter's callback wrapped: a test sees each period SDL takes,
// where it starts in SDL's output, and can act between two periods.
namespace {

struct TSdlTap {
  SDL_AudioCallback Callback = nullptr;
  void* Userdata = nullptr;
  SDL_AudioDeviceID Device = 0;
  // Bytes of the periods taken so far. While a callback runs, that is what
  // SDL has sent on to the device: the disk driver writes each period to
  // its file when the callback has returned, before it asks for the next.
  std::atomic<std::int64_t> Sent{0};
  // Called on SDL's audio thread with each period, once the adapter has
  // filled it; `at` is the period's first byte in SDL's output.
  std::atomic<void (*)(const Uint8* period, int len, std::int64_t at)> After{nullptr};
};
TSdlTap gTap;

void SDLCALL TapCallback(void*, Uint8* stream, int len) {
  gTap.Callback(gTap.Userdata, stream, len);
  const std::int64_t at = gTap.Sent.load();
  if (auto after = gTap.After.load()) after(stream, len, at);
  gTap.Sent.store(at + len);
}

}  // namespace

namespace halvek {
namespace {

// Every buffer the device hands back, in the order it did so. Written on
// SDL's audio thread, so it is a fixed array and an atomic count.
struct TReturnLog {
  std::array<TWaveHeader*, 4096> Headers{};
  std::atomic<int> Count{0};
};
TReturnLog* gLog = nullptr;

// When set: the return at which the select blip starts, just after the
// refill, and the bytes SDL had sent on to the device at that moment.
std::atomic<int> gBlipAtReturn{-1};
std::atomic<std::int64_t> gBlipSent{-1};

void LoggingProc(TWaveOutDevice* device, unsigned msg, void* instance, TWaveHeader* header,
                 std::uintptr_t param2) {
  int i = -1;
  if (msg == WOM_DONE && gLog != nullptr) {
    i = gLog->Count.load();
    if (i < static_cast<int>(gLog->Headers.size())) gLog->Headers[i] = header;
    gLog->Count.store(i + 1);
  }
  TForm1::WaveOutProc(device, msg, instance, header, param2);
  if (i >= 0 && i == gBlipAtReturn.load()) {
    static_cast<TForm1*>(instance)->StartSelectVoice();
    gBlipSent = gTap.Sent.load();
  }
}

// The first sample of the blip in SDL's output, once it has started.
std::atomic<std::int64_t> gBlipFound{-1};
void FindBlip(const Uint8* period, int len, std::int64_t at) {
  if (gBlipSent.load() < 0 || gBlipFound.load() >= 0) return;
  const auto* samples = reinterpret_cast<const std::int16_t*>(period);
  for (int i = 0; i < len / 2; ++i) {
    if (samples[i] != 0) {
      gBlipFound = at / 2 + i;
      return;
    }
  }
}

// Pauses the device once SDL has taken the last bytes of a buffer, some way
// into a stream that starts with sound: the moment a finished buffer may
// still be with the adapter.
std::atomic<std::int64_t> gStreamStart{-1};
std::atomic<bool> gPaused{false};
void PauseAfterAWholeBuffer(const Uint8* period, int len, std::int64_t at) {
  if (gPaused.load()) return;
  if (gStreamStart.load() < 0) {
    if (reinterpret_cast<const std::int16_t*>(period)[0] == 0) return;
    gStreamStart = at;
  }
  const std::int64_t taken = at + len - gStreamStart.load();
  if (taken < 8 * kWaveBufferBytes || taken % kWaveBufferBytes != 0) return;
  SDL_PauseAudioDevice(gTap.Device, 1);
  gPaused = true;
}

// The headless host, but with SDL's audio device behind it.
class TSdlAudioHost : public THeadlessHost {
 public:
  TWaveOutProc Proc = nullptr;  // null: the form's own
  TWaveOutDevice* OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                              void* instance) override {
    return OpenSdlWaveOut(format, Proc != nullptr ? Proc : proc, instance);
  }
};

// Each test picks its SDL audio driver, which SDL reads when its audio
// subsystem starts; so the subsystem must be down before and after.
class SdlAudioTest : public ::testing::Test {
 protected:
  static void QuitAudio() {
    for (int i = 0; i < 8 && SDL_WasInit(SDL_INIT_AUDIO) != 0; ++i)
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void UseDriver(const char* name) {
    QuitAudio();
    setenv("SDL_AUDIODRIVER", name, 1);
  }
  void TearDown() override {
    QuitAudio();
    unsetenv("SDL_AUDIODRIVER");
  }
  static void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Polls with a deadline far beyond what the stream needs.
  template <typename TCondition>
  static bool WaitFor(TCondition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Wait(5);
    }
    return true;
  }
  static std::filesystem::path DiskFile() {
    return std::filesystem::temp_directory_path() /
           ("halvek_disk_audio_" + std::to_string(getpid()) + ".raw");
  }
};

using SdlAudioDummy = SdlAudioTest;
using SdlAudioDisk = SdlAudioTest;
using SdlAudioOpen = SdlAudioTest;

TEST_F(SdlAudioDummy, BuffersComeBackInOrderAndAreRefilled) {
  UseDriver("dummy");
  TReturnLog log;
  gLog = &log;
  TSdlAudioHost host;
  host.Proc = &LoggingProc;
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  ASSERT_NE(form->FWaveOut.load(), nullptr) << SDL_GetError();

  Wait(300);
  const int returnedWhilePlaying = log.Count.load();
  form->FormDestroy();
  const int returned = log.Count.load();
  gLog = nullptr;

  // About 13 buffers in 0.3 s; the dummy driver keeps real time only roughly.
  EXPECT_GE(returnedWhilePlaying, 6);
  // The ones still queued at shut-down came back too, carrying on the order.
  EXPECT_GE(returned, returnedWhilePlaying + 3);
  for (int k = 0; k < returned; ++k)
    ASSERT_EQ(log.Headers[k], &form->FWaveHeaders[k % 4]) << "return " << k;
  for (const TWaveHeader& h : form->FWaveHeaders) EXPECT_EQ(h.Flags, 0u);

  // Every buffer returned while playing was filled again: the synthesizer ran
  // at least that many blocks beyond the first four.
  THeadlessHost refHost;
  auto reference = std::make_unique<TForm1>(refHost);
  reference->FNoiseSeed = kStartSeed;
  std::int16_t block[512];
  int blocks = 0;
  while (reference->FNoiseSeed != form->FNoiseSeed && blocks <= returned + 4) {
    reference->FillAudio(block, 512);
    ++blocks;
  }
  EXPECT_EQ(reference->FNoiseSeed, form->FNoiseSeed);
  EXPECT_GE(blocks, 4 + returnedWhilePlaying);
  EXPECT_LE(blocks, 4 + returned);
}

TEST_F(SdlAudioDisk, FileReceivesTheSynthesizedSamples) {
  const std::filesystem::path file = DiskFile();
  std::filesystem::remove(file);
  UseDriver("disk");
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

  // Voices set before start-up, so even the first buffers carry sound and
  // the reference needs no timing.
  TSdlAudioHost host;
  auto form = std::make_unique<TForm1>(host);
  FireVoices(*form);
  form->FormCreate();
  ASSERT_NE(form->FWaveOut.load(), nullptr) << SDL_GetError();
  Wait(300);
  form->FormDestroy();
  unsetenv("SDL_DISKAUDIOFILE");

  std::vector<std::int16_t> written;
  {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::int16_t s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) written.push_back(s);
  }
  std::filesystem::remove(file);

  THeadlessHost refHost;
  auto reference = std::make_unique<TForm1>(refHost);
  reference->FNoiseSeed = kStartSeed;
  FireVoices(*reference);
  std::vector<std::int16_t> want(22050);
  reference->FillAudio(want.data(), static_cast<int>(want.size()));
  ASSERT_NE(want[0], 0);

  // The driver writes silence before the first buffer is queued and after
  // the reset; between them lies the stream, unbroken.
  std::size_t start = 0;
  while (start < written.size() && written[start] == 0) ++start;
  std::size_t matched = 0;
  while (start + matched < written.size() && matched < want.size() &&
         written[start + matched] == want[matched])
    ++matched;
  EXPECT_GE(matched, 4410u) << "at least 0.2 s of the stream";
  for (std::size_t i = start + matched; i < written.size(); ++i)
    ASSERT_EQ(written[i], 0) << "sample " << i - start << " of the stream";
}

TEST_F(SdlAudioDisk, BlipAtMostFourBuffersBehindWhatWasSentOn) {
  const std::filesystem::path file = DiskFile();
  UseDriver("disk");
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  TReturnLog log;
  gLog = &log;
  gBlipAtReturn = 8;
  gBlipSent = -1;
  gBlipFound = -1;
  gTap.After = &FindBlip;
  TSdlAudioHost host;
  host.Proc = &LoggingProc;
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  ASSERT_NE(form->FWaveOut.load(), nullptr) << SDL_GetError();
  const bool found = WaitFor([] { return gBlipFound.load() >= 0; });
  form->FormDestroy();
  gTap.After = nullptr;
  gBlipAtReturn = -1;
  gLog = nullptr;
  unsetenv("SDL_DISKAUDIOFILE");
  std::filesystem::remove(file);
  ASSERT_TRUE(found) << "no blip in SDL's output";

  // Started just after a refill, the worst moment, the blip goes into the
  // next buffer to come back, which goes out behind the three queued. A
  // buffer that comes back only once all of it has left SDL's buffer puts
  // the blip at most those four buffers, 2048 samples, behind what the
  // device had been sent; one that comes back as SDL takes it adds SDL's
  // buffer on top.
  const std::int64_t delay = gBlipFound.load() - gBlipSent.load() / 2;
  EXPECT_LE(delay, 4 * kWaveBufferSamples);
  RecordProperty("sdl_disk_blip_delay_samples", std::to_string(delay));
  std::printf("blip started just after a refill: %lld samples (%.1f ms) behind what SDL had sent\n",
              static_cast<long long>(delay), 1000.0 * static_cast<double>(delay) / kSampleRate);
}

TEST_F(SdlAudioDummy, ResetHandsBackABufferHeldAfterItsLastBytes) {
  UseDriver("dummy");
  TReturnLog log;
  gLog = &log;
  gStreamStart = -1;
  gPaused = false;
  gTap.After = &PauseAfterAWholeBuffer;
  TSdlAudioHost host;
  host.Proc = &LoggingProc;
  auto form = std::make_unique<TForm1>(host);
  FireVoices(*form);
  form->FormCreate();
  ASSERT_NE(form->FWaveOut.load(), nullptr) << SDL_GetError();
  const bool paused = WaitFor([] { return gPaused.load(); });
  const int returnedBefore = log.Count.load();
  form->FormDestroy();
  gTap.After = nullptr;
  gLog = nullptr;
  ASSERT_TRUE(paused);

  // All four come back, the one SDL finished with first, in the order they
  // went out; none of them is queued again.
  const int returned = log.Count.load();
  EXPECT_EQ(returned - returnedBefore, 4);
  for (int k = 0; k < returned; ++k)
    ASSERT_EQ(log.Headers[k], &form->FWaveHeaders[k % 4]) << "return " << k;
  for (const TWaveHeader& h : form->FWaveHeaders) EXPECT_EQ(h.Flags, 0u);
  THeadlessHost refHost;
  auto reference = std::make_unique<TForm1>(refHost);
  reference->FNoiseSeed = kStartSeed;
  FireVoices(*reference);
  std::int16_t block[512];
  for (int b = 0; b < 4 + returnedBefore; ++b) reference->FillAudio(block, 512);
  EXPECT_EQ(reference->FNoiseSeed, form->FNoiseSeed) << "refills: exactly one per return before";
}

TEST_F(SdlAudioOpen, NoDriverMeansNoDeviceAndSilence) {
  UseDriver("no-such-driver");
  TSdlAudioHost host;
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  EXPECT_EQ(form->FWaveOut.load(), nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  form->StartLaserVoice();
  EXPECT_EQ(form->FLaserEnv, 1.0);
  form->FormDestroy();
}

TEST_F(SdlAudioOpen, OnlySixteenBitSamples) {
  UseDriver("dummy");
  TWaveFormat format;
  format.BitsPerSample = 8;
  EXPECT_EQ(OpenSdlWaveOut(format, &TForm1::WaveOutProc, nullptr), nullptr);
}

}  // namespace
}  // namespace halvek

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
                                                 const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed_changes) {
  using TOpen = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  static const auto open = reinterpret_cast<TOpen>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
  if (open == nullptr) return 0;
  if (desired == nullptr || desired->callback == nullptr)
    return open(device, iscapture, desired, obtained, allowed_changes);
  SDL_AudioSpec tapped = *desired;
  gTap.Callback = desired->callback;
  gTap.Userdata = desired->userdata;
  gTap.Sent = 0;
  tapped.callback = &TapCallback;
  tapped.userdata = nullptr;
  gTap.Device = open(device, iscapture, &tapped, obtained, allowed_changes);
  return gTap.Device;
}
