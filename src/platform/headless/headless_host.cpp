/*
 * Stands in for the window, clock, keyboard and sound card with plain memory that a caller drives
 * by hand. A frame goes through LockScreen, which lends the surface, and then PresentScreen, which
 * copies all or part of it to the presented image and marks the surface as kept. Sound goes
 * through Write into a ring that moves only when PlayOne is called, and each buffer returns
 * through the notification procedure. The ring and the playing flag are guarded by the device's
 * mutex, which is released before that procedure runs.
 */
#include "platform/headless/headless_host.h"

#include <algorithm>
#include <cmath>

namespace halvek {

THeadlessHost::THeadlessHost() {
  // As many as a frame can damage: one a tile of the playfield.
  FLastRects.reserve(64 * 48);
}

THeadlessHost::~THeadlessHost() {
  // The host owns the device, so pointers from OpenWaveOut or Audio() die with it.
  delete FAudio;
}

void THeadlessHost::ReleaseAllKeys() {
  std::fill(std::begin(FKeys), std::end(FKeys), false);
}

void THeadlessHost::SetClientSize(int width, int height) {
  ResizeClient(width, height);
}

void THeadlessHost::ResizeClient(int width, int height) {
  const bool changed = width != FClientWidth || height != FClientHeight;
  FClientWidth = width;
  FClientHeight = height;
  // The new size is stored first, so a handler that calls GetClientSize already sees it.
  if (changed && FEvents != nullptr) FEvents->FormResize();
}

void THeadlessHost::GetClientSize(int& width, int& height) const {
  width = FClientWidth;
  height = FClientHeight;
}

void THeadlessHost::AdvanceClock(double seconds) {
  // Rounds to whole ticks: 1.0 / 60 becomes 166,667, so sixty such steps add 10,000,020 ticks, not
  // 10,000,000. AdvanceTicks is exact.
  FCounter += static_cast<std::int64_t>(std::llround(seconds * kFrequency));
}

void THeadlessHost::Show() {
  FHeldKeys.LatchHeld([this](int virtualKey) { return FKeys[virtualKey]; });
}

void THeadlessHost::SetFocused(bool focused) {
  // Only the change from unfocused to focused latches; repeating true leaves the latch alone.
  if (focused && !FFocused) Show();
  FFocused = focused;
}

bool THeadlessHost::IsKeyDown(int virtualKey) const {
  if (virtualKey < 0 || virtualKey > 0xFF) return false;
  return FHeldKeys.Filter(virtualKey, FKeys[virtualKey]);
}

bool THeadlessHost::LockScreen(int width, int height, TSurface32& surface) {
  if (width <= 0 || height <= 0) return false;
  if (width != FSurfaceWidth || height != FSurfaceHeight) {
    FSurface.assign(static_cast<std::size_t>(width) * height, 0);
    FSurfaceWidth = width;
    FSurfaceHeight = height;
    // The new surface is all zeros, so the caller must draw it whole before relying on partial
    // damage.
    FSurfaceKept = false;
    ++FSurfaceAllocations;
  }
  surface.Pixels = FSurface.data();
  surface.Width = width;
  surface.Height = height;
  // Pitch counts pixels here, not bytes.
  surface.Pitch = width;
  surface.Kept = FSurfaceKept;
  return true;
}

void THeadlessHost::PresentScreen(const TScreenDamage& damage) {
  // The copy to the window: whole, or the damaged rectangles. The copy and
  // the list keep their capacity, so presenting at a steady size allocates
  // nothing.
  const bool whole =
      damage.Whole ||
      (CopyOnPresent && (FPresented.size() != FSurface.size() || FPresentedWidth != FSurfaceWidth));
  // Records what the caller asked for, even when a size mismatch forces a whole copy.
  FLastWhole = damage.Whole;
  FLastRects.clear();
  if (!damage.Whole) FLastRects.assign(damage.Rects, damage.Rects + damage.Count);
  if (whole) {
    if (CopyOnPresent) {
      FPresented.resize(FSurface.size());
      std::copy(FSurface.begin(), FSurface.end(), FPresented.begin());
    }
    FPixelsPresented += static_cast<std::int64_t>(FSurface.size());
  } else {
    for (const TScreenRect& r : FLastRects) {
      const int w = r.Right - r.Left;
      for (int y = r.Top; y < r.Bottom && CopyOnPresent; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * FSurfaceWidth + r.Left;
        // The presented image has the surface's size here, as any mismatch took the whole branch,
        // so one offset serves both.
        std::copy(FSurface.begin() + at, FSurface.begin() + at + w, FPresented.begin() + at);
      }
      FPixelsPresented += std::int64_t{w} * (r.Bottom - r.Top);
    }
  }
  FSurfaceKept = true;
  FPresentedWidth = FSurfaceWidth;
  FPresentedHeight = FSurfaceHeight;
  ++FPresentCount;
}

std::uint32_t THeadlessHost::PresentedPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FPresentedWidth || y >= FPresentedHeight) return 0;
  return Presented()[static_cast<std::size_t>(y) * FPresentedWidth + x];
}

TWaveOutDevice* THeadlessHost::OpenWaveOut(const TWaveFormat&, TWaveOutProc proc, void* instance) {
  if (FailAudioOpen) return nullptr;
  // Opening again destroys the earlier device; a failed open leaves it in place.
  delete FAudio;
  FAudio = new THeadlessWaveOut(*this, proc, instance);
  return FAudio;
}

THeadlessWaveOut::THeadlessWaveOut(THeadlessHost& host, TWaveOutProc proc, void* instance)
    : FHost(host), FProc(proc), FInstance(instance) {}

int THeadlessWaveOut::QueuedCount() const {
  std::lock_guard<std::mutex> hold(FLock);
  return FQueueSize;
}

void THeadlessWaveOut::PushLocked(TWaveHeader* header) {
  // The game circulates a handful of buffers; a ring this deep only fills
  // when buffers are queued and never played, which no device would allow.
  if (FQueueSize == kQueueCapacity) return;
  // The slot wraps: head 1022 with 3 queued gives 1025 % 1024 = 1.
  FQueue[(FQueueHead + FQueueSize) % kQueueCapacity] = header;
  ++FQueueSize;
}

TWaveHeader* THeadlessWaveOut::PopLocked() {
  // The caller holds FLock and has checked that the ring is not empty.
  TWaveHeader* header = FQueue[FQueueHead];
  FQueueHead = (FQueueHead + 1) % kQueueCapacity;
  --FQueueSize;
  return header;
}

void THeadlessWaveOut::PrepareHeader(TWaveHeader* header) {
  header->Flags |= WHDR_PREPARED;
  ++Prepared;
}

void THeadlessWaveOut::UnprepareHeader(TWaveHeader* header) {
  header->Flags &= ~WHDR_PREPARED;
  ++Unprepared;
}

void THeadlessWaveOut::Write(TWaveHeader* header) {
  std::lock_guard<std::mutex> hold(FLock);
  header->Flags |= WHDR_INQUEUE;
  PushLocked(header);
  WriteOrder.push_back(header);
}

bool THeadlessWaveOut::PlayOne() {
  TWaveHeader* header = nullptr;
  {
    std::unique_lock<std::mutex> hold(FLock);
    if (FQueueSize == 0 || Closed) return false;
    header = PopLocked();
    header->Flags &= ~WHDR_INQUEUE;
    FPlaying = true;
    if (Capture) {
      const auto* samples = reinterpret_cast<const std::int16_t*>(header->Data);
      // BufferLength is in bytes, so 4096 bytes append 2048 samples.
      Captured.insert(Captured.end(), samples, samples + header->BufferLength / 2);
    }
  }
  // Called without the lock, because the procedure may call Write, which takes the same
  // non-recursive mutex. FPlaying keeps Reset waiting meanwhile.
  FProc(this, WOM_DONE, FInstance, header, 0);
  {
    std::lock_guard<std::mutex> hold(FLock);
    FPlaying = false;
  }
  FIdle.notify_all();
  return true;
}

// The limit matters when the procedure queues a buffer again each time, since the ring then never
// empties.
int THeadlessWaveOut::PlayAll(int maxBuffers) {
  int played = 0;
  while (played < maxBuffers && PlayOne()) ++played;
  return played;
}

void THeadlessWaveOut::Notify(unsigned msg, void* instance, TWaveHeader* header) {
  FProc(this, msg, instance, header, 0);
}

// Empties the ring under the lock, then hands the buffers back in queue order without it. Must not
// be called from within a PlayOne notification: FPlaying would stay true and the wait would never
// end.
void THeadlessWaveOut::Reset() {
  TWaveHeader* returned[kQueueCapacity];
  int count = 0;
  {
    std::unique_lock<std::mutex> hold(FLock);
    ++Resets;
    // A notification already running finishes first, like the real device.
    FIdle.wait(hold, [this] { return !FPlaying; });
    while (FQueueSize > 0) {
      TWaveHeader* h = PopLocked();
      h->Flags &= ~WHDR_INQUEUE;
      returned[count++] = h;
    }
  }
  for (int i = 0; i < count; ++i) FProc(this, WOM_DONE, FInstance, returned[i], 0);
}

void THeadlessWaveOut::Close() {
  std::lock_guard<std::mutex> hold(FLock);
  // From here PlayOne returns false, even with buffers still queued; the object lives on until the
  // host deletes it.
  Closed = true;
}

}  // namespace halvek
