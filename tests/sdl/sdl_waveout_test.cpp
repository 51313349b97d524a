#include "platform/sdl/sdl_waveout.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

constexpr std::uint32_t kStartSeed = 0x55AA33CC;

// Every buffer the device hands back, in the order it did so. Written on
// SDL's audio thread, so it is a fixed array and an atomic count.
struct TReturnLog {
  std::array<TWaveHeader*, 4096> Headers{};
  std::atomic<int> Count{0};
};
TReturnLog* gLog = nullptr;

void LoggingProc(TWaveOutDevice* device, unsigned msg, void* instance, TWaveHeader* header,
                 std::uintptr_t param2) {
  if (msg == WOM_DONE && gLog != nullptr) {
    const int i = gLog->Count.load();
    if (i < static_cast<int>(gLog->Headers.size())) gLog->Headers[i] = header;
    gLog->Count.store(i + 1);
  }
  TForm1::WaveOutProc(device, msg, instance, header, param2);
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
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("halvek_disk_audio_" + std::to_string(getpid()) + ".raw");
  std::filesystem::remove(file);
  UseDriver("disk");
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

  // Voices set before start-up, so even the first buffers carry sound and
  // the reference needs no timing.
  auto fireVoices = [](TForm1& f) {
    f.StartLaserVoice();
    f.KickExplosionVoice();
    f.StartFanfareVoice();
  };
  TSdlAudioHost host;
  auto form = std::make_unique<TForm1>(host);
  fireVoices(*form);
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
  fireVoices(*reference);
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
  EXPECT_EQ(matched % 512, 0u) << "whole buffers";
  for (std::size_t i = start + matched; i < written.size(); ++i)
    ASSERT_EQ(written[i], 0) << "sample " << i - start << " of the stream";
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
