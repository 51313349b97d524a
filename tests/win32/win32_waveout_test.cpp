// The waveOut device: against a fake sound card whose playing the test
// controls (order, contents, shut-down while buffers keep coming back), and
// against the system's own device when there is one.
// clang-format off
#include "app/form.h"
#include "platform/headless/headless_host.h"
#include "platform/win32/win32_waveout.h"
#include "support/voices.h"
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvek {
namespace {

using TCallback = void(CALLBACK*)(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

// A sound card on a thread of its own that plays the queue front to back,
// as many buffers as the test allows (or as fast as it can), and notes
// every use of the API that the system would punish: waveOutWrite or
// waveOutReset inside the callback, a reset while a write is under way, a
// write after the reset, unpreparing or closing with buffers still queued.
// Buffers handed back by a reset come back from the card's thread after
// waveOutReset has returned, the hardest order for the caller.
class TFakeSoundCard {
 public:
  static TFakeSoundCard* Current;
  static constexpr std::uintptr_t kHandle = 0x5A5A;

  bool FailOpen = false;
  std::vector<std::string> Faults;
  std::vector<const TWaveHeader*> Played;
  std::vector<std::vector<std::int16_t>> PlayedSamples;
  int PreparedNow = 0;
  int Writes = 0;
  bool Closed = false;
  bool CloseNotified = false;

  TFakeSoundCard() { Current = this; }
  ~TFakeSoundCard() {
    Stop();
    Current = nullptr;
  }

  static const TWinMmApi& Api() {
    static const TWinMmApi api{&Open, &Prepare, &Write, &Reset, &Unprepare, &Close};
    return api;
  }

  // Lets the card play n more buffers; -1 lets it play freely.
  void Allow(int n) {
    std::lock_guard<std::mutex> hold(FLock);
    FBudget = n < 0 ? -1 : (FBudget < 0 ? n : FBudget + n);
    FWake.notify_all();
  }
  // Waits until n buffers have been played (and their callbacks are over).
  bool WaitPlayed(std::size_t n) {
    std::unique_lock<std::mutex> hold(FLock);
    return FWake.wait_for(hold, std::chrono::seconds(10),
                          [&] { return Played.size() >= n && !FInCallback; });
  }
  // Waits until n buffers have been played, the last one perhaps still in
  // its callback.
  bool WaitPlaying(std::size_t n) {
    std::unique_lock<std::mutex> hold(FLock);
    return FWake.wait_for(hold, std::chrono::seconds(10), [&] { return Played.size() >= n; });
  }
  std::size_t Queued() {
    std::lock_guard<std::mutex> hold(FLock);
    return FQueue.size() + FReturning.size();
  }
  // Everything written has been played and handed back.
  bool Idle() {
    std::lock_guard<std::mutex> hold(FLock);
    return FQueue.empty() && FReturning.empty() && !FInCallback;
  }
  std::vector<std::string> TakeFaults() {
    std::lock_guard<std::mutex> hold(FLock);
    return Faults;
  }

 private:
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(FLock);
      FQuit = true;
      FWake.notify_all();
    }
    if (FThread.joinable()) FThread.join();
  }

  void Fault(const std::string& what) { Faults.push_back(what); }
  void NotInCallback(const char* call) {
    if (std::this_thread::get_id() == FThread.get_id())
      Fault(std::string(call) + " inside the callback");
  }

  void Deliver(WAVEHDR* h) {
    h->dwFlags = (h->dwFlags | WHDR_DONE) & ~static_cast<DWORD>(WHDR_INQUEUE);
    FInCallback = true;
    FLock.unlock();
    FCallback(reinterpret_cast<HWAVEOUT>(kHandle), MM_WOM_DONE, FInstance,
              reinterpret_cast<DWORD_PTR>(h), 0);
    FLock.lock();
    FInCallback = false;
    FWake.notify_all();
  }

  void Run() {
    std::unique_lock<std::mutex> hold(FLock);
    for (;;) {
      FWake.wait(hold,
                 [&] { return FQuit || !FReturning.empty() || (!FQueue.empty() && FBudget != 0); });
      if (FQuit) return;
      if (!FReturning.empty()) {
        WAVEHDR* h = FReturning.front();
        FReturning.pop_front();
        Deliver(h);
        continue;
      }
      WAVEHDR* h = FQueue.front();
      FQueue.pop_front();
      if (FBudget > 0) --FBudget;
      Played.push_back(reinterpret_cast<const TWaveHeader*>(h->dwUser));
      const auto* s = reinterpret_cast<const std::int16_t*>(h->lpData);
      PlayedSamples.emplace_back(s, s + h->dwBufferLength / 2);
      FWake.notify_all();
      Deliver(h);
    }
  }

  static MMRESULT WINAPI Open(LPHWAVEOUT handle, UINT device, LPCWAVEFORMATEX format,
                              DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
    TFakeSoundCard& c = *Current;
    if (c.FailOpen) return MMSYSERR_NODRIVER;
    if (device != WAVE_MAPPER || (flags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION)
      c.Fault("not the default device with a callback function");
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels != 1 ||
        format->nSamplesPerSec != 22050 || format->wBitsPerSample != 16 ||
        format->nBlockAlign != 2 || format->nAvgBytesPerSec != 44100)
      c.Fault("wrong format");
    c.FCallback = reinterpret_cast<TCallback>(callback);
    c.FInstance = instance;
    *handle = reinterpret_cast<HWAVEOUT>(kHandle);
    c.FCallback(*handle, MM_WOM_OPEN, instance, 0, 0);
    c.FThread = std::thread([&c] { c.Run(); });
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI Prepare(HWAVEOUT, LPWAVEHDR h, UINT size) {
    TFakeSoundCard& c = *Current;
    std::lock_guard<std::mutex> hold(c.FLock);
    if (size != sizeof(WAVEHDR)) c.Fault("header size");
    h->dwFlags |= WHDR_PREPARED;
    ++c.PreparedNow;
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI Write(HWAVEOUT, LPWAVEHDR h, UINT) {
    TFakeSoundCard& c = *Current;
    std::unique_lock<std::mutex> hold(c.FLock);
    c.NotInCallback("waveOutWrite");
    if (c.FResetCalled) c.Fault("written again after the reset");
    if (!(h->dwFlags & WHDR_PREPARED)) c.Fault("written unprepared");
    // Where the system would hold its device lock: stay a while, so a
    // reset from another thread has a chance to cross us.
    ++c.FWriting;
    hold.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    hold.lock();
    --c.FWriting;
    h->dwFlags = (h->dwFlags | WHDR_INQUEUE) & ~static_cast<DWORD>(WHDR_DONE);
    c.FQueue.push_back(h);
    ++c.Writes;
    c.FWake.notify_all();
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI Reset(HWAVEOUT) {
    TFakeSoundCard& c = *Current;
    std::lock_guard<std::mutex> hold(c.FLock);
    c.NotInCallback("waveOutReset");
    if (c.FWriting > 0) c.Fault("reset while a write was under way");
    c.FResetCalled = true;
    while (!c.FQueue.empty()) {
      c.FReturning.push_back(c.FQueue.front());
      c.FQueue.pop_front();
    }
    c.FWake.notify_all();
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI Unprepare(HWAVEOUT, LPWAVEHDR h, UINT) {
    TFakeSoundCard& c = *Current;
    std::lock_guard<std::mutex> hold(c.FLock);
    if (h->dwFlags & WHDR_INQUEUE) {
      c.Fault("unprepared while still queued");
      return WAVERR_STILLPLAYING;
    }
    h->dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED);
    --c.PreparedNow;
    return MMSYSERR_NOERROR;
  }

  static MMRESULT WINAPI Close(HWAVEOUT handle) {
    TFakeSoundCard& c = *Current;
    {
      // The system lets a callback that is still running end first.
      std::unique_lock<std::mutex> hold(c.FLock);
      c.FWake.wait(hold, [&] { return !c.FInCallback; });
      if (!c.FQueue.empty() || !c.FReturning.empty()) {
        c.Fault("closed with buffers still queued");
        return WAVERR_STILLPLAYING;
      }
    }
    c.Stop();
    c.Closed = true;
    c.FCallback(handle, MM_WOM_CLOSE, c.FInstance, 0, 0);
    c.CloseNotified = true;
    return MMSYSERR_NOERROR;
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::thread FThread;
  TCallback FCallback = nullptr;
  DWORD_PTR FInstance = 0;
  std::deque<WAVEHDR*> FQueue;
  std::deque<WAVEHDR*> FReturning;
  int FBudget = 0;
  bool FQuit = false;
  bool FInCallback = false;
  int FWriting = 0;
  bool FResetCalled = false;
};
TFakeSoundCard* TFakeSoundCard::Current = nullptr;

// The game's own stream (InitAudio, WaveOutProc, DoneAudio) on the waveOut
// device, everything else headless.
class TWaveOutHost : public THeadlessHost {
 public:
  explicit TWaveOutHost(const TWinMmApi& api) : FApi(api) {}
  TWaveOutDevice* OpenWaveOut(const TWaveFormat& format, TWaveOutProc proc,
                              void* instance) override {
    return OpenWin32WaveOut(format, proc, instance, FApi);
  }

 private:
  const TWinMmApi& FApi;
};

class Win32AudioFake : public ::testing::Test {
 protected:
  std::unique_ptr<TFakeSoundCard> card = std::make_unique<TFakeSoundCard>();
  TWaveOutHost host{TFakeSoundCard::Api()};
  std::unique_ptr<TForm1> form = std::make_unique<TForm1>(host);
};

TEST_F(Win32AudioFake, BuffersGoOutInOrderEachWithTheNextSamples) {
  FireVoices(*form);
  form->FormCreate();
  ASSERT_NE(form->FWaveOut.load(), nullptr);
  EXPECT_EQ(card->Writes, kWaveBufferCount);
  for (const TWaveHeader& h : form->FWaveHeaders) EXPECT_TRUE(h.Flags & WHDR_INQUEUE);

  constexpr int kPlays = 11;
  card->Allow(kPlays);
  ASSERT_TRUE(card->WaitPlayed(kPlays));
  form->FormDestroy();

  // The same stream, block by block, from a form that is never played.
  THeadlessHost quiet;
  quiet.FailAudioOpen = true;
  auto reference = std::make_unique<TForm1>(quiet);
  FireVoices(*reference);
  reference->FormCreate();
  ASSERT_EQ(card->Played.size(), static_cast<std::size_t>(kPlays));
  for (int i = 0; i < kPlays; ++i) {
    SCOPED_TRACE("buffer " + std::to_string(i));
    EXPECT_EQ(card->Played[i], &form->FWaveHeaders[i % kWaveBufferCount]);
    std::vector<std::int16_t> expected(kWaveBufferSamples);
    reference->FillAudio(expected.data(), kWaveBufferSamples);
    EXPECT_EQ(card->PlayedSamples[i], expected);
  }
  reference->FormDestroy();
  EXPECT_TRUE(card->TakeFaults().empty());
}

TEST_F(Win32AudioFake, DoneAudioWhilePlayingLeavesNothingQueued) {
  form->FormCreate();
  // Buffers keep coming back as fast as the card can play them, and shut-
  // down lands at a different moment of a refill each round.
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    card->Allow(-1);
    ASSERT_TRUE(card->WaitPlaying(1 + round % 5));
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 7)));
    form->DoneAudio();
    EXPECT_EQ(form->FWaveOut.load(), nullptr);
    EXPECT_EQ(card->Queued(), 0u);
    EXPECT_EQ(card->PreparedNow, 0);
    EXPECT_TRUE(card->Closed);
    EXPECT_TRUE(card->CloseNotified);
    for (const TWaveHeader& h : form->FWaveHeaders) {
      EXPECT_EQ(h.Flags & (WHDR_INQUEUE | WHDR_PREPARED), 0u);
      EXPECT_EQ(h.DeviceSlot, nullptr);
    }
    const std::vector<std::string> faults = card->TakeFaults();
    EXPECT_TRUE(faults.empty()) << faults.front();
    if (HasFailure()) break;
    // A fresh card and stream for the next round.
    card.reset();
    card = std::make_unique<TFakeSoundCard>();
    form->InitAudio();
    ASSERT_NE(form->FWaveOut.load(), nullptr);
  }
  form->FormDestroy();
}

TEST_F(Win32AudioFake, ANotificationOtherThanDoneIsNotForwarded) {
  // The open notification arrives inside waveOutOpen; the game's procedure
  // must not see it (nor the close), or it would refill nothing twice.
  int seen = 0;
  static int* counter = nullptr;
  counter = &seen;
  TWaveOutDevice* device = OpenWin32WaveOut(
      TWaveFormat{},
      [](TWaveOutDevice*, unsigned, void*, TWaveHeader*, std::uintptr_t) { ++*counter; }, nullptr,
      TFakeSoundCard::Api());
  ASSERT_NE(device, nullptr);
  device->Reset();
  device->Close();
  EXPECT_EQ(seen, 0);
  EXPECT_TRUE(card->Closed);
}

TEST_F(Win32AudioFake, ADeviceThatCannotOpenMeansSilence) {
  card->FailOpen = true;
  form->FormCreate();
  EXPECT_EQ(form->FWaveOut.load(), nullptr);
  EXPECT_EQ(card->Writes, 0);
  EXPECT_EQ(card->PreparedNow, 0);
  bool done = true;
  form->AppIdle(done);
  EXPECT_FALSE(done);
  form->FormDestroy();
  EXPECT_FALSE(card->Closed);
}

// A procedure of the test's own on the device straight, without a form:
// it notes every header it is handed and on which thread, writes it again
// whatever happens (the device has to refuse once shut-down has begun),
// and now and then holds its thread until the card has handed back every
// other buffer, so that several wait in line at once.
struct TProcLog {
  static constexpr int kMax = 256;
  int BurstEvery = 0;  // 0: never holds
  int Bursts = 0;      // holds that saw the card run dry
  int StopWritingAfter = -1;
  std::atomic<int> Count{0};
  const TWaveHeader* Order[kMax] = {};
  HANDLE Thread = nullptr;
  std::atomic<bool> ResetReturned{false};
  std::atomic<int> CallsAfterReset{0};
  ~TProcLog() {
    if (Thread != nullptr) CloseHandle(Thread);
  }
};

void LoggingProc(TWaveOutDevice* device, unsigned msg, void* instance, TWaveHeader* header,
                 std::uintptr_t) {
  auto& log = *static_cast<TProcLog*>(instance);
  if (msg != MM_WOM_DONE) return;
  if (log.ResetReturned.load()) ++log.CallsAfterReset;
  const int n = log.Count.load();
  if (n == 0) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &log.Thread,
                    SYNCHRONIZE, FALSE, 0);
  }
  if (n < TProcLog::kMax) log.Order[n] = header;
  log.Count = n + 1;
  if (log.BurstEvery > 0 && n % log.BurstEvery == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!TFakeSoundCard::Current->Idle() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    log.Bursts += TFakeSoundCard::Current->Idle();
  }
  if (log.StopWritingAfter < 0 || n < log.StopWritingAfter) device->Write(header);
}

// Four buffers prepared and queued on a device opened with LoggingProc;
// shut down on the way out if a test stopped early.
struct TLoggedStream {
  explicit TLoggedStream(TProcLog& log)
      : Device(OpenWin32WaveOut(TWaveFormat{}, &LoggingProc, &log, TFakeSoundCard::Api())) {}
  ~TLoggedStream() {
    if (Device == nullptr) return;
    Device->Reset();
    Finish();
  }
  void Start() {
    for (int i = 0; i < 4; ++i) {
      Headers[i].Data = Buffers[i];
      Headers[i].BufferLength = sizeof Buffers[i];
      Device->PrepareHeader(&Headers[i]);
    }
    for (TWaveHeader& h : Headers) Device->Write(&h);
  }
  void Finish() {
    for (TWaveHeader& h : Headers) Device->UnprepareHeader(&h);
    Device->Close();
    Device = nullptr;
  }
  TWaveOutDevice* Device;
  std::uint8_t Buffers[4][1024] = {};
  TWaveHeader Headers[4] = {};
};

TEST_F(Win32AudioFake, ABurstOfReturnedBuffersIsHandedOnInTheOrderTheyCameBack) {
  TProcLog log;
  log.BurstEvery = 4;
  log.StopWritingAfter = 40;
  TLoggedStream stream(log);
  ASSERT_NE(stream.Device, nullptr);
  stream.Start();
  card->Allow(-1);
  // The last write goes out after call 40; the three still queued follow.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((log.Count.load() < 44 || !card->Idle()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(log.Count.load(), 44);
  EXPECT_EQ(log.Bursts, 11);
  ASSERT_EQ(card->Played.size(), 44u);
  for (int i = 0; i < 44; ++i) {
    EXPECT_EQ(log.Order[i], &stream.Headers[i % 4]) << "handed on " << i;
    EXPECT_EQ(card->Played[i], &stream.Headers[i % 4]) << "played " << i;
  }
  stream.Device->Reset();
  stream.Finish();
  const std::vector<std::string> faults = card->TakeFaults();
  EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST_F(Win32AudioFake, OnceResetBeginsNothingIsWrittenAgainAndTheRefillThreadEndsWithClose) {
  // Shut-down lands at a different moment of the refill thread's work each
  // round, with buffers waiting in line some of the time.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TProcLog log;
    log.BurstEvery = round % 2 == 0 ? 0 : 3;
    TLoggedStream stream(log);
    ASSERT_NE(stream.Device, nullptr);
    stream.Start();
    card->Allow(-1);
    const int enough = 4 + round;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.Count.load() < enough && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_GE(log.Count.load(), enough);

    stream.Device->Reset();
    log.ResetReturned = true;
    // Every buffer is back, through the procedure, and stays back.
    EXPECT_EQ(card->Queued(), 0u);
    for (const TWaveHeader& h : stream.Headers) EXPECT_EQ(h.Flags & WHDR_INQUEUE, 0u);
    stream.Finish();
    EXPECT_EQ(log.CallsAfterReset.load(), 0);
    EXPECT_TRUE(card->Closed);
    ASSERT_NE(log.Thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(log.Thread, 0), WAIT_OBJECT_0) << "refill thread still running";
    EXPECT_NE(GetThreadId(log.Thread), GetCurrentThreadId());
    const std::vector<std::string> faults = card->TakeFaults();
    EXPECT_TRUE(faults.empty()) << faults.front();
    if (HasFailure()) break;
    card.reset();
    card = std::make_unique<TFakeSoundCard>();
  }
}

// The system's waveOut (under Wine, the test script gives it a null ALSA
// card); skipped where the machine has no sound device at all. Buffer 0
// may come back and go out again before the test has written buffer 1, so
// the order to come back in is the order of the writes.
struct TOrderLog {
  static constexpr int kMax = 64;
  std::mutex WriteLock;
  int Writes = 0;
  const TWaveHeader* Written[kMax] = {};
  std::atomic<int> Count{0};
  const TWaveHeader* Order[kMax] = {};
  int Limit = 0;

  void Write(TWaveOutDevice* device, TWaveHeader* header) {
    std::lock_guard<std::mutex> hold(WriteLock);
    if (Writes < kMax) Written[Writes++] = header;
    device->Write(header);
  }
};

TEST(Win32AudioDevice, BuffersComeBackInOrderAndResetReturnsThemAll) {
  static TOrderLog log;
  log.Count = 0;
  log.Writes = 0;
  log.Limit = 16;
  TWaveOutDevice* device = OpenWin32WaveOut(
      TWaveFormat{},
      [](TWaveOutDevice* d, unsigned msg, void*, TWaveHeader* h, std::uintptr_t) {
        if (msg != MM_WOM_DONE) return;
        const int n = log.Count.load();
        if (n < TOrderLog::kMax) log.Order[n] = h;
        log.Count = n + 1;
        if (n + 1 < log.Limit) log.Write(d, h);
      },
      nullptr);
  if (device == nullptr) GTEST_SKIP() << "no sound device";
  static std::uint8_t buffers[4][1024] = {};
  TWaveHeader headers[4] = {};
  for (int i = 0; i < 4; ++i) {
    headers[i].Data = buffers[i];
    headers[i].BufferLength = 1024;
    device->PrepareHeader(&headers[i]);
    EXPECT_TRUE(headers[i].Flags & WHDR_PREPARED);
  }
  for (TWaveHeader& h : headers) log.Write(device, &h);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (log.Count.load() < log.Limit && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  device->Reset();
  // Writing stops after Limit returns, with three buffers still out.
  ASSERT_EQ(log.Count.load(), log.Limit + 3);
  ASSERT_EQ(log.Writes, log.Limit + 3);
  for (int i = 0; i < log.Limit; ++i) EXPECT_EQ(log.Order[i], log.Written[i]) << "buffer " << i;
  // Those the reset hands back may cross the last one played (Wine notifies
  // them from another thread): any order, but each of them once.
  EXPECT_TRUE(std::is_permutation(log.Written + log.Limit, log.Written + log.Limit + 3,
                                  log.Order + log.Limit));
  for (TWaveHeader& h : headers) {
    EXPECT_EQ(h.Flags & WHDR_INQUEUE, 0u);
    device->UnprepareHeader(&h);
    EXPECT_EQ(h.Flags, 0u);
  }
  device->Close();
}

TEST(Win32AudioDevice, TheGameStreamStopsCleanly) {
  TWaveOutHost host(SystemWinMm());
  auto form = std::make_unique<TForm1>(host);
  FireVoices(*form);
  form->FormCreate();
  if (form->FWaveOut.load() == nullptr) {
    form->FormDestroy();
    GTEST_SKIP() << "no sound device";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  form->FormDestroy();
  EXPECT_EQ(form->FWaveOut.load(), nullptr);
  for (const TWaveHeader& h : form->FWaveHeaders) {
    EXPECT_EQ(h.Flags & (WHDR_INQUEUE | WHDR_PREPARED), 0u);
    EXPECT_EQ(h.DeviceSlot, nullptr);
  }
}

}  // namespace
}  // namespace halvek
