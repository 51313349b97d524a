/*
 * Plays a scripted run of the game on the headless host one frame at a time. The constructor
 * creates and seeds the form, and Run repeats Step until Done says the script, the recorded frame
 * times or the fixed frame count are used up. Each Step picks the script entries that fall due,
 * applies input, ticks the game, plays sound up to the new game time, and then hands pictures to
 * OnImage. FFrame drives entries set by frame, while the form's own game time drives timed entries
 * and the audio.
 */
#include "session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "lib/png_write.h"
#include "lib/wav_write.h"

namespace halvek::tools {

namespace {

// Game times add up in binary fractions; "at 2.5" must not miss the frame
// that reaches 2.4999999999.
constexpr double kTimeSlack = 1e-6;

}  // namespace

// The position in the table is the stage's value, so the names must keep the order of the stage
// constants; the assert catches a missing name but not two swapped ones.
const char* StageName(int stage) {
  static constexpr const char* kNames[] = {"attract", "hub",       "voltbikes",   "zel cone",
                                           "tanks",   "vyr tower", "stage clear", "game over"};
  static_assert(std::size(kNames) == kStageCount, "a name for every stage");
  return stage >= 0 && stage < kStageCount ? kNames[stage] : "invalid";
}

std::unique_ptr<TForm1> StartHeadlessGame(THeadlessHost& host, std::uint64_t seed,
                                          bool captureAudio) {
  auto form = std::make_unique<TForm1>(host);
  form->FormCreate();
  // Seeding comes after FormCreate, so the run starts from this seed whatever creation did with
  // the generator.
  form->FRandom.Seed(seed);
  if (host.Audio() != nullptr) host.Audio()->Capture = captureAudio;
  return form;
}

// Plays whole buffers only: with game time at 2.5 buffers, two are played and the half waits for a
// later call. playedSamples carries the position between calls, so the caller must keep it for the
// whole run.
int PlayAudioToGameTime(THeadlessWaveOut& audio, double gameTime, std::size_t& playedSamples) {
  const double target = std::floor(gameTime * kSampleRate);
  int played = 0;
  while (static_cast<double>(playedSamples + kWaveBufferSamples) <= target && audio.PlayOne()) {
    playedSamples += kWaveBufferSamples;
    ++played;
  }
  return played;
}

TSession::TSession(TSessionSetup setup) : FSetup(std::move(setup)) {
  FForm = StartHeadlessGame(FHost, FSetup.Seed, FSetup.CaptureAudio);
  FHost.ResizeClient(FSetup.ClientWidth, FSetup.ClientHeight);
  FTimedDone.assign(FSetup.Script.size(), false);
  for (const TScriptEntry& e : FSetup.Script) {
    if (!e.ByTime) FLastScriptedFrame = std::max(FLastScriptedFrame, e.Frame);
  }
  OnImage = [](const std::string& path, const TBitmap& image, std::string& error) {
    if (WritePng(path, image)) return true;
    error = "cannot write " + path;
    return false;
  };
}

// FForm is declared after FHost and so is destroyed first; the host outlives the form that refers
// to it.
TSession::~TSession() {
  FForm->FormDestroy();
}

double TSession::FrameDt(int frame) const {
  return frame < static_cast<int>(FSetup.DtList.size()) ? FSetup.DtList[frame] : FSetup.Dt;
}

bool TSession::Done() const {
  // A fixed frame count wins over the script, even if actions are still waiting.
  if (FSetup.Frames >= 0) return FFrame >= FSetup.Frames;
  // FFrame is the next frame to run, so an action in frame 3 has happened only once FFrame is 4.
  if (FFrame <= FLastScriptedFrame) return false;
  if (FFrame < static_cast<int>(FSetup.DtList.size())) return false;
  return std::all_of(FTimedDone.begin(), FTimedDone.end(), [](bool b) { return b; }) ||
         FSetup.Script.empty();
}

const std::vector<std::int16_t>& TSession::Audio() const {
  static const std::vector<std::int16_t> kNone;
  return FHost.Audio() != nullptr ? FHost.Audio()->Captured : kNone;
}

std::vector<std::uint8_t> TSession::AudioWav() const {
  const std::vector<std::int16_t>& samples = Audio();
  return EncodeWav(samples.data(), samples.size(), kSampleRate);
}

void TSession::CaptureBackBuffer(TBitmap& out) const {
  const TBitmap& back = *FForm->FBackBuffer;
  out.SetSize(back.Width(), back.Height());
  std::memcpy(out.Data(), back.Data(), back.SizeBytes());
}

void TSession::CaptureWindow(int width, int height, TBitmap& out) {
  FHost.ResizeClient(width, height);
  FForm->PresentFrame();
  out.SetSize(FHost.PresentedWidth(), FHost.PresentedHeight());
  const std::vector<std::uint32_t>& px = FHost.Presented();
  for (int y = 0; y < out.Height(); ++y) {
    std::uint8_t* row = out.Row(y);
    for (int x = 0; x < out.Width(); ++x) {
      const std::uint32_t v = px[static_cast<std::size_t>(y) * out.Width() + x];
      // Pixels are stored lowest byte first: 0x00112233 becomes 33, 22, 11 in the row.
      row[3 * x] = static_cast<std::uint8_t>(v);
      row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
    }
  }
  FHost.ResizeClient(FSetup.ClientWidth, FSetup.ClientHeight);
}

bool TSession::Apply(const TAction& action, std::string& error) {
  using K = TAction::TKind;
  switch (action.Kind) {
    case K::KeyDown:
      FHost.SetKey(action.Key, true);
      return true;
    case K::KeyUp:
      FHost.SetKey(action.Key, false);
      return true;
    case K::Press:
      FHost.SetKey(action.Key, true);
      // Released at the start of the next Step, before that frame's input, so a single press is
      // held for one tick. Pressing the same key in two successive frames keeps it down through
      // both ticks.
      FReleaseNext.push_back(action.Key);
      return true;
    case K::Focus:
      FHost.SetFocused(action.On);
      return true;
    case K::Shot: {
      TBitmap image;
      CaptureBackBuffer(image);
      return OnImage(action.Path, image, error);
    }
    case K::Window: {
      TBitmap image;
      CaptureWindow(action.Width, action.Height, image);
      return OnImage(action.Path, image, error);
    }
  }
  return true;
}

void TSession::PumpAudio() {
  THeadlessWaveOut* audio = FHost.Audio();
  if (audio != nullptr) PlayAudioToGameTime(*audio, FForm->FGameTime.load(), FPlayedSamples);
}

bool TSession::Step(std::string& error) {
  const int frame = FFrame;
  for (const int key : FReleaseNext) FHost.SetKey(key, false);
  FReleaseNext.clear();

  const double dt = FrameDt(frame);
  // The game time this frame will end at, using the form's own clamp so that a long dt does not
  // trigger timed entries early.
  const double reaches = FForm->FGameTime.load() + TForm1::ClampFrameDt(dt);
  // Which entries belong to this frame, decided before it runs.
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < FSetup.Script.size(); ++i) {
    const TScriptEntry& e = FSetup.Script[i];
    if (e.ByTime ? (!FTimedDone[i] && e.Time <= reaches + kTimeSlack) : e.Frame == frame) {
      due.push_back(i);
      // Set for frame entries too, because Done waits for every flag; for timed ones it also stops
      // a repeat.
      FTimedDone[i] = true;
    }
  }
  using K = TAction::TKind;
  auto isPicture = [](const TAction& a) { return a.Kind == K::Shot || a.Kind == K::Window; };
  for (const std::size_t i : due) {
    if (!isPicture(FSetup.Script[i].Action) && !Apply(FSetup.Script[i].Action, error)) return false;
  }

  FHost.AdvanceClock(dt);
  bool done = false;
  FForm->AppIdle(done);
  PumpAudio();

  for (const std::size_t i : due) {
    const TScriptEntry& e = FSetup.Script[i];
    if (isPicture(e.Action) && !Apply(e.Action, error)) {
      error.insert(0, AtLine(e.Line));
      return false;
    }
  }
  ++FFrame;
  return true;
}

bool TSession::Run(std::string& error) {
  // A time the game never reaches (dt 0) would otherwise run for ever.
  constexpr int kFrameLimit = 50'000'000;
  while (!Done()) {
    if (FFrame >= kFrameLimit) {
      error = "a timed action was never reached";
      return false;
    }
    if (!Step(error)) return false;
  }
  return true;
}

}  // namespace halvek::tools
