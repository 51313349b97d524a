#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "platform/headless/headless_host.h"

namespace halvek {
namespace {

// The game on the headless host with a sound card that plays in step with
// the clock: every buffer whose last sample has played by a frame's time
// comes back before that frame runs. A refill depends only on the triggers
// before it, so the stream is the one a card handing each buffer back at
// that very moment, on its own thread, would get.
class TClockedGame {
 public:
  explicit TClockedGame(int fps) : FFps(fps) {
    FForm->FormCreate();
    // The picture plays no part here, and scaling it to a full-size window
    // is most of a frame's time.
    FHost.ResizeClient(64, 48);
  }
  ~TClockedGame() { FForm->FormDestroy(); }

  TForm1& Form() { return *FForm; }
  THeadlessHost& Host() { return FHost; }
  const std::vector<std::int16_t>& Stream() const { return FHost.Audio()->Captured; }

  // Samples the card has played since start-up.
  std::int64_t Played() const { return FTicks * kSampleRate / THeadlessHost::kFrequency; }

  // The next frame at its time; the card first hands back what has played by then.
  void Frame() {
    ++FFrame;
    const std::int64_t at = FFrame * THeadlessHost::kFrequency / FFps;
    FHost.AdvanceTicks(at - FTicks);
    FTicks = at;
    while ((FReturned + 1) * kWaveBufferSamples <= Played() && FHost.Audio()->PlayOne())
      ++FReturned;
    bool done = false;
    FForm->AppIdle(done);
  }

 private:
  int FFps;
  THeadlessHost FHost;
  std::unique_ptr<TForm1> FForm = std::make_unique<TForm1>(FHost);
  std::int64_t FFrame = 0;
  std::int64_t FTicks = 0;  // since start-up
  std::int64_t FReturned = 0;
};

struct TDelay {
  std::int64_t Samples = -1;
  std::int64_t FrameSamples = 0;
  const char* Problem = "no sound at all";
};

// Presses Right in the hub just after frame `pressAfter` and finds the first
// sample of the select blip in the stream handed to the card.
TDelay MeasureSelectBlip(int fps, int pressAfter) {
  TClockedGame game(fps);
  THeadlessHost& host = game.Host();
  game.Frame();
  host.SetKey(vk::Space, true);
  game.Frame();
  host.SetKey(vk::Space, false);
  while (game.Form().FStage != stHub) game.Frame();
  for (int i = 0; i < pressAfter; ++i) game.Frame();

  TDelay delay;
  const std::int64_t pressedAt = game.Played();
  host.SetKey(vk::Right, true);
  game.Frame();
  delay.FrameSamples = game.Played() - pressedAt;
  host.SetKey(vk::Right, false);
  // Past the longest delay the stream may have, and one buffer more.
  while (game.Played() < pressedAt + 2048 + delay.FrameSamples + 2 * kWaveBufferSamples)
    game.Frame();

  const std::vector<std::int16_t>& stream = game.Stream();
  const auto first = std::find_if(stream.begin(), stream.end(), [](std::int16_t s) { return s; });
  if (first == stream.end()) return delay;
  const std::int64_t onset = first - stream.begin();

  // Bit for bit the blip from its first sample: a fresh synthesizer with the
  // same blip started gives the same block.
  THeadlessHost refHost;
  auto reference = std::make_unique<TForm1>(refHost);
  reference->StartSelectVoice();
  std::vector<std::int16_t> blip(kWaveBufferSamples);
  reference->FillAudio(blip.data(), kWaveBufferSamples);
  delay.Problem = "the first sound is not the select blip";
  if (static_cast<std::int64_t>(stream.size()) < onset + kWaveBufferSamples) return delay;
  if (!std::equal(blip.begin(), blip.end(), first)) return delay;
  delay.Samples = onset - pressedAt;
  delay.Problem = nullptr;
  return delay;
}

TEST(AudioDelay, SelectBlipWithinFourBuffersOfTheKeyPress) {
  for (const int fps : {60, 144, 20}) {
    SCOPED_TRACE(std::to_string(fps) + " frames per second");
    std::int64_t least = 1 << 30, most = 0;
    // Presses one frame apart, so that they land all over a buffer.
    for (int pressAfter = 0; pressAfter < 8; ++pressAfter) {
      SCOPED_TRACE("press after hub frame " + std::to_string(pressAfter));
      const TDelay delay = MeasureSelectBlip(fps, pressAfter);
      ASSERT_EQ(delay.Problem, nullptr) << delay.Problem;
      // The frame after the key went down sees it and starts the blip; by
      // then the card has played that frame's samples. The blip goes into
      // the buffer that comes back next, the one playing, which goes out
      // again behind the other three: at most 512 + 3 x 512 = 2048 samples
      // after that frame, so at most 2048 plus one frame after the key.
      EXPECT_LE(delay.Samples, 2048 + delay.FrameSamples);
      least = std::min(least, delay.Samples);
      most = std::max(most, delay.Samples);
    }
    const std::string key = "select_blip_delay_samples_" + std::to_string(fps) + "fps";
    ::testing::Test::RecordProperty(key, std::to_string(least) + "-" + std::to_string(most));
    std::printf("select blip after the key at %d fps: %lld to %lld samples (%.1f to %.1f ms)\n",
                fps, static_cast<long long>(least), static_cast<long long>(most),
                1000.0 * static_cast<double>(least) / kSampleRate,
                1000.0 * static_cast<double>(most) / kSampleRate);
  }
}

}  // namespace
}  // namespace halvek
