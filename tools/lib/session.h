#pragma once
// Scripted runs of the real game on the headless host: a seed, frame times
// and key presses by frame or by game time in, pictures of chosen frames and
// the whole sound stream out. The same setup gives the same bytes every time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "lib/script.h"
#include "platform/headless/headless_host.h"

namespace halvek::tools {

class TSession {
 public:
  explicit TSession(TSessionSetup setup);
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // One frame: its scripted input, the frame tick (AppIdle), the sound
  // played up to the new game time, then its pictures.
  bool Step(std::string& error);
  // Steps until Done().
  bool Run(std::string& error);
  bool Done() const;
  // Frames run so far; the next Step runs frame number Frame().
  int Frame() const { return FFrame; }

  TForm1& Form() { return *FForm; }
  THeadlessHost& Host() { return FHost; }
  const std::vector<std::int16_t>& Audio() const;
  std::vector<std::uint8_t> AudioWav() const;

  // The back buffer, or the window image as presented at a client size of
  // width x height (the run's own client size is restored afterwards).
  void CaptureBackBuffer(TBitmap& out) const;
  void CaptureWindow(int width, int height, TBitmap& out);

  // Where pictures of Shot and Window actions go; by default PNG files.
  std::function<bool(const std::string& path, const TBitmap& image, std::string& error)> OnImage;

 private:
  double FrameDt(int frame) const;
  bool Apply(const TAction& action, std::string& error);
  void PumpAudio();

  TSessionSetup FSetup;
  THeadlessHost FHost;
  std::unique_ptr<TForm1> FForm;
  int FFrame = 0;
  int FLastScriptedFrame = -1;
  std::vector<bool> FTimedDone;
  std::vector<int> FReleaseNext;  // keys pressed with Press in the frame just run
  std::size_t FPlayedSamples = 0;
};

// The game as the tools run it on the headless host: created, seeded, and
// keeping or dropping its sound stream.
std::unique_ptr<TForm1> StartHeadlessGame(THeadlessHost& host, std::uint64_t seed,
                                          bool captureAudio);

// The device plays as fast as game time passes, so the stream holds what a
// listener would have heard by gameTime. Returns the buffers played now.
int PlayAudioToGameTime(THeadlessWaveOut& audio, double gameTime, std::size_t& playedSamples);

// A stage as the tools name it in their messages; "invalid" for a value
// that is no stage.
const char* StageName(int stage);

}  // namespace halvek::tools
