#pragma once
// A host without a screen, a keyboard or a sound card, driven by tests and
// tools: they set keys and focus, step the clock, pump the audio device and
// read the presented image.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/key_latch.h"

namespace halvek {

class THeadlessWaveOut;

class THeadlessHost : public THost {
 public:
  THeadlessHost();
  ~THeadlessHost() override;

  // What tests set.
  void SetKey(int virtualKey, bool down) { FKeys[virtualKey & 0xFF] = down; }
  void ReleaseAllKeys();
  // Getting the focus back latches what is held, as Show does.
  void SetFocused(bool focused);
  // The user resizing the window; the resize event reaches the attached
  // window, if any.
  void ResizeClient(int width, int height);
  // Fills the lent surface, as a real window surface holds stale pixels; the
  // next lock says it was not kept.
  void ScribbleSurface(std::uint32_t value) {
    std::fill(FSurface.begin(), FSurface.end(), value);
    FSurfaceKept = false;
  }
  // A pixel changed behind the game's back while the surface still counts
  // as kept: what the present's check is there to catch.
  void TamperSurface(std::size_t index, std::uint32_t value) { FSurface.at(index) = value; }
  // Window events the host raises itself (resize); none unless attached.
  void AttachEvents(TWindowEvents* events) { FEvents = events; }
  // The main window appearing: keys held now count only once released.
  void Show();
  void AdvanceClock(double seconds);
  void AdvanceTicks(std::int64_t ticks) { FCounter += ticks; }
  // When true, OpenWaveOut fails as if no sound card were present.
  bool FailAudioOpen = false;
  // When false, a present hands the surface over without copying it, the way
  // a real window surface is shown; benchmarks use this to time only our part.
  // The presented image is then the surface itself. When true, only the
  // damaged rectangles are copied, as they reach a real window.
  bool CopyOnPresent = true;

  // What tests read.
  const std::string& Caption() const { return FCaption; }
  bool CloseRequested() const { return FCloseRequested; }
  bool IdleInstalled() const { return FIdleInstalled; }
  int PresentCount() const { return FPresentCount; }
  int SleepCount() const { return FSleepCount; }
  int SleptMs() const { return FSleptMs; }
  int SurfaceAllocations() const { return FSurfaceAllocations; }
  int PresentedWidth() const { return FPresentedWidth; }
  int PresentedHeight() const { return FPresentedHeight; }
  // What the last present said it changed, and the pixels all presents
  // copied so far.
  bool LastPresentWhole() const { return FLastWhole; }
  const std::vector<TScreenRect>& LastPresentRects() const { return FLastRects; }
  std::int64_t PixelsPresented() const { return FPixelsPresented; }
  // The surface as the game left it, whatever reached the window.
  const std::vector<std::uint32_t>& Surface() const { return FSurface; }
  // 0x00RRGGBB of the last presented image.
  std::uint32_t PresentedPixel(int x, int y) const;
  const std::vector<std::uint32_t>& Presented() const {
    return CopyOnPresent ? FPresented : FSurface;
  }
  THeadlessWaveOut* Audio() const { return FAudio; }

  // THost.
  void SetCaption(const char* caption) override { FCaption = caption; }
  void SetClientSize(int width, int height) override;
  void CenterOnScreen() override {}
  void GetClientSize(int& width, int& height) const override;
  bool IsFocused() const override { return FFocused; }
  void CloseWindow() override { FCloseRequested = true; }
  void SetIdleHandler(bool installed) override { FIdleInstalled = installed; }
  bool LockScreen(int width, int height, TSurface32& surface) override;
  void PresentScreen(const TScreenDamage& damage) override;
  bool IsKeyDown(int virtualKey) const override;
  std::int64_t QueryFrequency() const override { return kFrequency; }
  std::int64_t QueryCounter() const override { return FCounter; }
  // Counts the sleeps; the clock stands still, for the test to move.
  void SleepMs(int ms) override {
    ++FSleepCount;
    FSleptMs += ms;
  }
  TWaveOutDevice* OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                              void* instance) override;

  static constexpr std::int64_t kFrequency = 10'000'000;

 private:
  friend class THeadlessWaveOut;
  TWindowEvents* FEvents = nullptr;
  bool FKeys[256] = {};
  // Written by readings, which are const to the game.
  mutable TKeyLatch FHeldKeys;
  bool FFocused = true;
  int FClientWidth = 0;
  int FClientHeight = 0;
  std::int64_t FCounter = 1'000'000'000;
  std::string FCaption;
  bool FCloseRequested = false;
  bool FIdleInstalled = false;
  std::vector<std::uint32_t> FSurface;
  int FSurfaceWidth = 0;
  int FSurfaceHeight = 0;
  int FSurfaceAllocations = 0;
  bool FSurfaceKept = false;
  std::vector<std::uint32_t> FPresented;
  bool FLastWhole = false;
  std::vector<TScreenRect> FLastRects;
  std::int64_t FPixelsPresented = 0;
  int FPresentedWidth = 0;
  int FPresentedHeight = 0;
  int FPresentCount = 0;
  int FSleepCount = 0;
  int FSleptMs = 0;
  THeadlessWaveOut* FAudio = nullptr;
};

// The headless sound card: queued buffers play only when a test pumps them.
// Each played buffer's samples are appended to Captured (when capturing) and
// the buffer is handed back through the notification procedure on the
// pumping thread.
class THeadlessWaveOut : public TWaveOutDevice {
 public:
  THeadlessWaveOut(THeadlessHost& host, TWaveOutProc proc, void* instance);

  // Plays the front buffer; false when nothing is queued.
  bool PlayOne();
  int PlayAll(int maxBuffers);
  // Hands back a buffer as if the device sent a stray notification.
  void Notify(unsigned msg, void* instance, TWaveHeader* header);

  bool Capture = true;
  std::vector<std::int16_t> Captured;
  std::vector<const TWaveHeader*> WriteOrder;
  int QueuedCount() const;
  int Prepared = 0;
  int Unprepared = 0;
  int Resets = 0;
  bool Closed = false;

  void PrepareHeader(TWaveHeader* header) override;
  void Write(TWaveHeader* header) override;
  void Reset() override;
  void UnprepareHeader(TWaveHeader* header) override;
  void Close() override;

 private:
  THeadlessHost& FHost;
  TWaveOutProc FProc;
  void* FInstance;
  // A fixed ring, so that pumping the device allocates nothing.
  static constexpr int kQueueCapacity = 1024;
  void PushLocked(TWaveHeader* header);
  TWaveHeader* PopLocked();

  mutable std::mutex FLock;
  std::condition_variable FIdle;
  bool FPlaying = false;
  std::array<TWaveHeader*, kQueueCapacity> FQueue = {};
  int FQueueHead = 0;
  int FQueueSize = 0;
};

}  // namespace halvek
