#include "platform/web/web_waveout.h"

#include <emscripten/emscripten.h>

#include "platform/wave_queue.h"
#include "platform/web/web_page.h"

namespace halvek {

namespace {

// The page plays buffers in the order they were written and says when the
// oldest has played. Every open and every reset starts a new generation: a
// "played" from before it belongs to buffers that were already handed back,
// and is ignored.
class TWebWaveOut final : public TWaveOutDevice {
 public:
  TWebWaveOut(TWaveOutProc proc, void* instance, int generation)
      : FProc(proc), FInstance(instance), FGeneration(generation) {}

  void PrepareHeader(TWaveHeader* header) override { header->Flags |= WHDR_PREPARED; }

  void UnprepareHeader(TWaveHeader* header) override { header->Flags &= ~WHDR_PREPARED; }

  void Write(TWaveHeader* header) override {
    FQueue.Push(header);
    halvek_audio_write(FGeneration, reinterpret_cast<const std::int16_t*>(header->Data),
                       static_cast<int>(header->BufferLength / 2));
  }

  void Reset() override;

  void Close() override;

  void Played(int generation) {
    if (generation != FGeneration) return;
    TWaveQueue::HandBack(FQueue.PopFront(), this, FProc, FInstance);
  }

 private:
  TWaveOutProc FProc;
  void* FInstance;
  int FGeneration;
  TWaveQueue FQueue;
};

TWebWaveOut* gOpen = nullptr;
int gGeneration = 0;

void TWebWaveOut::Reset() {
  FGeneration = ++gGeneration;
  halvek_audio_reset(FGeneration);
  // Single-threaded: nothing else can be handing a buffer back meanwhile.
  TWaveQueue::HandBack(FQueue.TakeAll(), this, FProc, FInstance);
}

void TWebWaveOut::Close() {
  halvek_audio_close();
  if (gOpen == this) gOpen = nullptr;
  delete this;
}

}  // namespace

TWaveOutDevice* OpenWebWaveOut(const TWaveFormat& format, TWaveOutProc proc, void* instance) {
  if (format.BitsPerSample != 16 || format.Channels != 1 || gOpen != nullptr) return nullptr;
  if (halvek_audio_open(format.SamplesPerSec) == 0) return nullptr;
  const int generation = ++gGeneration;
  halvek_audio_reset(generation);
  gOpen = new TWebWaveOut(proc, instance, generation);
  return gOpen;
}

}  // namespace halvek

extern "C" EMSCRIPTEN_KEEPALIVE void halvek_audio_done(int generation) {
  if (halvek::gOpen != nullptr) halvek::gOpen->Played(generation);
}
