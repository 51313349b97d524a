/*
 * Plays scripted game sessions and checks what comes out of them: pictures, sound, key states and
 * game time. A script is parsed into a TSessionSetup, which is moved into a TSession, so a test
 * that wants other values changes the setup before it builds the session. The session then plays
 * through in one go with Run, or by Step until Done when the test has to look at the form between
 * frames. The script, frame-time, key-name and WAV tests call the parsers and the encoder
 * directly, with no session.
 */
#include "lib/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lib/png_write.h"
#include "lib/wav_write.h"

namespace halvek::tools {
namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A parse error marks the test as failed but does not stop it; the caller goes on with whatever
// the parser had stored by then.
TSessionSetup FromScript(const char* script) {
  TSessionSetup setup;
  std::string error;
  EXPECT_TRUE(ParseScript(script, setup, error)) << error;
  return setup;
}

// The pictures of a run as PNG bytes by path, and its sound as WAV bytes.
struct TRunOutput {
  // The key is the name as the script gives it, without the temporary directory, so a test can
  // look up "cone.png".
  std::map<std::string, std::vector<std::uint8_t>> Pngs;
  std::vector<std::uint8_t> Wav;
};

TRunOutput RunAndCollect(TSessionSetup setup) {
  TRunOutput out;
  TSession session(std::move(setup));
  const std::string dir = ::testing::TempDir();
  // The callback fills the local `out` and reads `dir` by reference, which holds because Run is
  // called before this function returns. Returning false with `error` set reports a picture that
  // could not be written.
  session.OnImage = [&](const std::string& name, const TBitmap& image, std::string& error) {
    const std::string path = dir + "halvek_session_" + name;
    if (!WritePng(path, image)) {
      error = "cannot write " + path;
      return false;
    }
    // The bytes are read back before the file is removed. Removing it means that a second run of
    // the same script compares its own output, not a file left by the first.
    out.Pngs[name] = FileBytes(path);
    std::remove(path.c_str());
    return true;
  };
  std::string error;
  EXPECT_TRUE(session.Run(error)) << error;
  out.Wav = session.AudioWav();
  return out;
}

// Into the cone, firing and moving, with a window picture at a wide size.
constexpr const char* kConeRun =
    "seed 1234\n"
    "dt 0.02\n"
    "frame 100 press RETURN\n"
    "frame 105 press RIGHT\n"
    "frame 110 press ENTER\n"
    "frame 111 down SPACE LEFT\n"
    "at 2.9 up LEFT\n"
    "at 3.0 down W\n"
    "frame 150 shot cone.png\n"
    "frame 160 window 1600 900 wide.png\n"
    "frame 190 shot later.png\n";

// Each run parses the script afresh and gets its own session, so the two share no setup. The three
// pictures are the two shots and the one window picture in kConeRun.
TEST(SessionRun, SameSeedAndScriptGiveSameBytes) {
  const TRunOutput a = RunAndCollect(FromScript(kConeRun));
  const TRunOutput b = RunAndCollect(FromScript(kConeRun));
  ASSERT_EQ(a.Pngs.size(), 3u);
  EXPECT_TRUE(a.Pngs == b.Pngs);
  EXPECT_TRUE(a.Wav == b.Wav);
  // The run did make sound: laser chirps, not a silent stream.
  ASSERT_GT(a.Wav.size(), 44u);
  std::size_t loud = 0;
  // Starts behind the 44-byte header and joins two bytes, low one first. The cast to 16 bits
  // restores the sign: bytes FE FF give 0xFFFE, which becomes -2. The bound i + 1 keeps the high
  // byte inside the vector.
  for (std::size_t i = 44; i + 1 < a.Wav.size(); i += 2) {
    const auto v = static_cast<std::int16_t>(a.Wav[i] | (a.Wav[i + 1] << 8));
    if (std::abs(v) > 1000) ++loud;
  }
  EXPECT_GT(loud, 1000u);

  // And the seed reaches the game: the rings' gaps come out elsewhere.
  TSessionSetup other = FromScript(kConeRun);
  // Replaces the 1234 that the script has set; everything else in the two runs is equal, so a
  // different picture can come only from the seed.
  other.Seed = 99;
  EXPECT_NE(RunAndCollect(std::move(other)).Pngs.at("cone.png"), a.Pngs.at("cone.png"));
}

TEST(SessionRun, KeysByFrameAndByGameTime) {
  struct TTimedStart {
    const char* Script;
    int StartFrame;  // the frame whose tick starts the game
  };
  // Frames count from 0, and a timed action belongs to the frame in which game time reaches it. At
  // 0.05 s a frame, frame 19 ends at 20 * 0.05 = 1.0 s, so 0.99 and 1.0 both fall to frame 19 and
  // 1.01 to frame 20. In the last case the key of frame 7 is lost because focus is off; frame 9
  // regains focus first and then takes its key.
  const TTimedStart cases[] = {
      {"dt 0.05\nframe 7 press RETURN\n", 7},
      {"dt 0.05\nframe 7 down SPACE\n", 7},
      {"dt 0.05\nat 1.0 press CTRL\n", 19},  // frame 19 ends at 1.0 s
      {"dt 0.05\nat 0.99 press CTRL\n", 19},
      {"dt 0.05\nat 1.01 press CTRL\n", 20},
      {"dt 0.2\nat 1.0 press CTRL\n", 19},  // frame times are clamped to 0.05
      {"dt 0.05\nframe 3 focus off\nframe 7 press RETURN\nframe 9 focus on\nframe 9 press "
       "RETURN\n",
       9},
  };
  for (const TTimedStart& c : cases) {
    SCOPED_TRACE(c.Script);
    TSessionSetup setup = FromScript(c.Script);
    // Long enough for the latest expected start, frame 20, with some frames to spare.
    setup.Frames = 30;
    TSession session(std::move(setup));
    std::string error;
    int started = -1;
    while (!session.Done()) {
      ASSERT_TRUE(session.Step(error)) << error;
      // Step has already moved the counter on, so the frame just played is Frame() - 1. The test
      // on `started` keeps the first frame seen in the hub.
      if (started < 0 && session.Form().FStage == stHub) started = session.Frame() - 1;
    }
    EXPECT_EQ(started, c.StartFrame);
  }
}

TEST(SessionRun, PressHoldsForOneFrameOnly) {
  TSession session(FromScript("frame 2 press LEFT\nframe 4 down RIGHT\nframe 6 up RIGHT\n"));
  std::string error;
  std::vector<bool> left, right;
  while (!session.Done()) {
    ASSERT_TRUE(session.Step(error)) << error;
    left.push_back(session.Form().FKeyLeft);
    right.push_back(session.Form().FKeyRight);
  }
  // With no "frames" line the run ends after the last scripted frame, 6, which makes seven
  // entries. The press shows in frame 2 alone, while the key put down in frame 4 stays down
  // through frame 5 and is up again in frame 6.
  EXPECT_EQ(left, (std::vector<bool>{false, false, true, false, false, false, false}));
  EXPECT_EQ(right, (std::vector<bool>{false, false, false, false, true, true, false}));
}

TEST(SessionRun, RecordedFrameTimesThenTheFixedOne) {
  TSessionSetup setup;
  std::string error;
  ASSERT_TRUE(ParseDtList("0.01 0.02\n0.5 # a stall\n0\n", setup.DtList, error)) << error;
  setup.Dt = 0.03;
  setup.Frames = 6;
  TSession session(std::move(setup));
  std::vector<double> times;
  while (!session.Done()) {
    ASSERT_TRUE(session.Step(error)) << error;
    times.push_back(session.Form().FGameTime);
  }
  // The sums of the frame times: 0.01, then 0.02 more, then the stall of 0.5 clamped to 0.05, then
  // a frame of no length that leaves the time at 0.08. The list is then used up, and the last two
  // frames take the fixed 0.03.
  const double expected[] = {0.01, 0.03, 0.08, 0.08, 0.11, 0.14};
  ASSERT_EQ(times.size(), std::size(expected));
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 1e-9) << i;
}

TEST(SessionRun, SoundKeepsPaceWithGameTime) {
  TSessionSetup setup = FromScript("dt 0.05\nframes 100\n");
  // Overrides the script's 0.05 with a step that does not come out at whole buffers. 100 frames
  // make 3.7 s, or 81585 samples at 22050 per second; that holds 159 full buffers of 512, 81408
  // samples, and the started one is not counted yet.
  setup.Dt = 0.037;
  TSession session(std::move(setup));
  std::string error;
  ASSERT_TRUE(session.Run(error)) << error;
  const double t = session.Form().FGameTime;
  const std::size_t played = session.Audio().size();
  EXPECT_EQ(played % kWaveBufferSamples, 0u);
  EXPECT_LE(played, t * kSampleRate);
  EXPECT_GT(played + kWaveBufferSamples, t * kSampleRate);
  // The stream is still circulating its four buffers.
  EXPECT_EQ(session.Host().Audio()->QueuedCount(), kWaveBufferCount);
}

TEST(SessionRun, WindowPictureIsTheLetterboxedPlayfield) {
  TSession session(FromScript("dt 0.05\nframes 45\n"));
  std::string error;
  ASSERT_TRUE(session.Run(error)) << error;
  TBitmap back, wide;
  session.CaptureBackBuffer(back);
  session.CaptureWindow(2048, 768, wide);
  ASSERT_EQ(wide.Width(), 2048);
  ASSERT_EQ(wide.Height(), 768);
  // Same height: the playfield sits unscaled in the middle, black beside it.
  int differing = 0;
  // The bars are (2048 - 1024) / 2 = 512 pixels wide, and a pixel takes 3 bytes. The columns
  // tested are the outer and inner edges of both bars: 511 is the last before the playfield, 1536
  // the first after it.
  for (int y = 0; y < 768; ++y) {
    if (std::memcmp(wide.Row(y) + 512 * 3, back.Row(y), 1024 * 3) != 0) ++differing;
    for (int x : {0, 511, 1536, 2047}) EXPECT_EQ(wide.Pixel(x, y), 0u);
  }
  EXPECT_EQ(differing, 0);
  // The run's own window size is back.
  int w = 0, h = 0;
  session.Host().GetClientSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
}

TEST(SessionScript, ParsesSettingsAndActions) {
  TSessionSetup setup;
  std::string error;
  ASSERT_TRUE(
      ParseScript("# a comment\n"
                  "seed 0x10\n"
                  "dt 0.025   # trailing comment\n"
                  "frames 12\n"
                  "client 640 480\n"
                  "frame 3 down left a\n"
                  "at 0.5 window 320 200 w.png\n",
                  setup, error))
      << error;
  EXPECT_EQ(setup.Seed, 16u);
  EXPECT_EQ(setup.Dt, 0.025);
  EXPECT_EQ(setup.Frames, 12);
  EXPECT_EQ(setup.ClientWidth, 640);
  // Three entries from two action lines: "down left a" is split into one entry for each key, both
  // at frame 3.
  ASSERT_EQ(setup.Script.size(), 3u);
  EXPECT_EQ(setup.Script[0].Action.Key, vk::Left);
  EXPECT_EQ(setup.Script[1].Action.Key, vk::A);
  EXPECT_EQ(setup.Script[1].Frame, 3);
  EXPECT_TRUE(setup.Script[2].ByTime);
  EXPECT_EQ(setup.Script[2].Time, 0.5);
  EXPECT_EQ(setup.Script[2].Action.Kind, TAction::TKind::Window);
  EXPECT_EQ(setup.Script[2].Action.Width, 320);
  EXPECT_EQ(setup.Script[2].Action.Path, "w.png");
}

TEST(SessionScript, RejectsBadLinesNamingTheLine) {
  const char* bad[] = {
      "jump 3",
      "frame x down UP",
      "frame -1 down UP",
      "frame 3 down",
      "frame 3 down UP NOSUCHKEY",
      "frame 3 shot",
      "frame 3 window 0 10 a.png",
      "at -1 press UP",
      "at nan press UP",
      "dt -0.1",
      "dt inf",
      "seed",
      "client 640",
      "frame 3 focus maybe",
      "frame 3 wiggle",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    TSessionSetup setup;
    std::string error;
    // The bad line comes third, after a good line and an empty one, so the number is right only if
    // empty lines are counted. Finding the prefix at position 0 means the message begins with it.
    EXPECT_FALSE(ParseScript(std::string("frames 5\n\n") + line + "\n", setup, error));
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
  }
}

TEST(SessionScript, BadFrameTimeNamesItsLine) {
  // Comment lines and empty lines count here too, and in the first text a valid number stands
  // before the bad word on the same line.
  for (const char* text : {"0.01\n# a stall next\n0.02 x\n", "0.01\n\n-1", "\n\ninf 0.02"}) {
    SCOPED_TRACE(text);
    std::vector<double> dts;
    std::string error;
    EXPECT_FALSE(ParseDtList(text, dts, error));
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
  }
}

TEST(SessionScript, KeyNames) {
  const std::pair<const char*, int> good[] = {
      {"RETURN", vk::Return}, {"enter", vk::Return}, {"Space", vk::Space}, {"ctrl", vk::Control},
      {"ESC", vk::Escape},    {"down", vk::Down},    {"w", vk::W},         {"7", '7'},
      {"0x26", vk::Up},       {"f11", vk::F11},
  };
  for (const auto& [name, key] : good) {
    int got = 0;
    EXPECT_TRUE(ParseKey(name, got)) << name;
    EXPECT_EQ(got, key) << name;
  }
  // A name has to match as a whole, so "LEFTY" is not taken for LEFT, and a hexadecimal code of
  // 0x100 is refused as too large.
  for (const char* name : {"", "LEFTY", "0x100", "-1", "!"}) {
    int got = 0;
    EXPECT_FALSE(ParseKey(name, got)) << name;
  }
}

TEST(SessionWav, HeaderAndLittleEndianSamples) {
  const std::int16_t samples[] = {1, -2, 0x1234};
  const std::vector<std::uint8_t> wav = EncodeWav(samples, 3, 22050);
  ASSERT_EQ(wav.size(), 44u + 6u);
  auto u32 = [&](std::size_t at) {
    // The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
    // otherwise reach the sign bit of int.
    return wav[at] | (wav[at + 1] << 8) | (wav[at + 2] << 16) | (std::uint32_t{wav[at + 3]} << 24);
  };
  auto u16 = [&](std::size_t at) { return wav[at] | (wav[at + 1] << 8); };
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus 6 bytes for three samples.
  EXPECT_EQ(u32(4), 36u + 6u);
  EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 1);  // mono
  EXPECT_EQ(u32(24), 22050u);
  // Bytes per second: 22050 samples of 2 bytes on one channel.
  EXPECT_EQ(u32(28), 44100u);
  EXPECT_EQ(u16(32), 2);
  EXPECT_EQ(u16(34), 16);
  EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
  EXPECT_EQ(u32(40), 6u);
  EXPECT_EQ(u16(44), 1);
  EXPECT_EQ(u16(46), 0xFFFE);
  EXPECT_EQ(u16(48), 0x1234);
}

}  // namespace
}  // namespace halvek::tools
