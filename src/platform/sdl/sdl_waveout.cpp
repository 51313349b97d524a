#include "platform/sdl/sdl_waveout.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

#include "platform/wave_queue.h"

namespace halvek {

namespace {

// SDL's period: what it takes from us at a time, and what it sizes a sound
// server's buffer by. 11.6 ms, half one of ours, is about what desktop
// servers commonly run at (512 frames at 48 kHz); much less and a busy
// desktop starts to underrun.
constexpr int kDeviceSamples = 256;

// The queue has its own small lock: Write is called from inside the audio
// callback (the refill) as well as from the game thread.
// A header whose last bytes SDL has taken is held back until the next
// callback: only then have they left SDL's buffer for the device, and only
// then does the refill go out behind the other three.
class TSdlWaveOut final : public TWaveOutDevice {
 public:
  TSdlWaveOut(TWaveOutProc proc, void* instance, bool ownsSubsystem)
      : FProc(proc), FInstance(instance), FOwnsSubsystem(ownsSubsystem) {}

  bool Open(const TWaveFormat& format) {
    SDL_AudioSpec want{};
    want.freq = format.SamplesPerSec;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.Channels);
    want.samples = kDeviceSamples;
    want.callback = &TSdlWaveOut::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No format changes allowed: SDL converts to whatever the hardware takes.
    FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (FDevice == 0) return false;
    SDL_PauseAudioDevice(FDevice, 0);
    return true;
  }

  void PrepareHeader(TWaveHeader* header) override { header->Flags |= WHDR_PREPARED; }

  void UnprepareHeader(TWaveHeader* header) override { header->Flags &= ~WHDR_PREPARED; }

  void Write(TWaveHeader* header) override {
    std::lock_guard<std::mutex> hold(FQueueLock);
    FQueue.Push(header);
  }

  // The device stays paused afterwards: the game resets only to shut down.
  void Reset() override {
    SDL_PauseAudioDevice(FDevice, 1);
    // Held, the device lock means the callback (and any refill it runs) is
    // not running and will not start.
    SDL_LockAudioDevice(FDevice);
    // Held-back headers played first, so they go back first.
    TWaveHeader* returned = FDone.TakeAll();
    TWaveHeader* queued = nullptr;
    {
      std::lock_guard<std::mutex> hold(FQueueLock);
      queued = FQueue.TakeAll();
      FPlayed = 0;
    }
    SDL_UnlockAudioDevice(FDevice);
    HandBack(returned);
    HandBack(queued);
  }

  void Close() override {
    SDL_CloseAudioDevice(FDevice);
    // Only what this device started itself is shut down again.
    if (FOwnsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete this;
  }

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    static_cast<TSdlWaveOut*>(userdata)->Play(stream, len);
  }

  // Hands back a chain of headers, in order. The refill writes each one
  // again, which rewrites its DeviceSlot and takes the queue lock.
  void HandBack(TWaveHeader* chain) { TWaveQueue::HandBack(chain, this, FProc, FInstance); }

  // Runs on SDL's audio thread.
  void Play(Uint8* stream, int len) {
    HandBack(FDone.TakeAll());
    while (len > 0) {
      TWaveHeader* header = nullptr;
      {
        std::lock_guard<std::mutex> hold(FQueueLock);
        header = FQueue.Front();
      }
      if (header == nullptr) {
        std::memset(stream, 0, static_cast<std::size_t>(len));
        return;
      }
      // Only this thread takes headers off the front (Reset does so while
      // holding the device lock), so the front stays put while it is copied.
      const int left = static_cast<int>(header->BufferLength) - FPlayed;
      const int chunk = left < len ? left : len;
      std::memcpy(stream, header->Data + FPlayed, static_cast<std::size_t>(chunk));
      stream += chunk;
      len -= chunk;
      FPlayed += chunk;
      if (FPlayed < static_cast<int>(header->BufferLength)) continue;
      {
        std::lock_guard<std::mutex> hold(FQueueLock);
        FQueue.PopFront();  // header, still the front
        FPlayed = 0;
      }
      FDone.Push(header);
    }
  }

  TWaveOutProc FProc;
  void* FInstance;
  bool FOwnsSubsystem;
  SDL_AudioDeviceID FDevice = 0;
  std::mutex FQueueLock;
  TWaveQueue FQueue;
  int FPlayed = 0;  // bytes of the front header already played
  // Taken whole by the last callback, still to be handed back. Only SDL's
  // audio thread touches it, or Reset while it holds the device lock.
  TWaveQueue FDone;
};

}  // namespace

TWaveOutDevice* OpenSdlWaveOut(const TWaveFormat& format, TWaveOutProc proc, void* instance) {
  if (format.BitsPerSample != 16 || format.Channels < 1 || format.Channels > 2) return nullptr;
  bool ownsSubsystem = false;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    ownsSubsystem = true;
  }
  auto* device = new TSdlWaveOut(proc, instance, ownsSubsystem);
  if (!device->Open(format)) {
    if (ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete device;
    return nullptr;
  }
  return device;
}

}  // namespace halvek
