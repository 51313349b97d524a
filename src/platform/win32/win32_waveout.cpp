// clang-format off
#include "platform/waveout.h"

namespace {
// The game's names for the flags and messages, taken before mmsystem.h
// turns them into macros: they have to be the system's values.
constexpr std::uint32_t kGamePrepared = halvek::WHDR_PREPARED;
constexpr std::uint32_t kGameInQueue = halvek::WHDR_INQUEUE;
constexpr unsigned kGameOpen = halvek::WOM_OPEN;
constexpr unsigned kGameClose = halvek::WOM_CLOSE;
constexpr unsigned kGameDone = halvek::WOM_DONE;
}  // namespace

#include "platform/win32/win32_waveout.h"
// clang-format on

#include <atomic>

namespace halvek {

namespace {

static_assert(WHDR_PREPARED == kGamePrepared && WHDR_INQUEUE == kGameInQueue);
static_assert(MM_WOM_OPEN == kGameOpen && MM_WOM_CLOSE == kGameClose && MM_WOM_DONE == kGameDone);

// How long shut-down waits for a device that does not hand its buffers back.
constexpr ULONGLONG kStopTimeoutMs = 2000;

template <typename P>
bool WaitFor(P done) {
  const ULONGLONG deadline = GetTickCount64() + kStopTimeoutMs;
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    Sleep(1);
  }
  return true;
}

// Each game header is paired with a system header from a fixed set, so
// nothing is allocated after the open. The system's callback may call
// hardly any system function, waveOutWrite least of all: it only notes the
// returned header in a ring and wakes our refill thread, which hands the
// headers to the game's procedure in the order they came back; there the
// buffer is refilled and written again. Reset lets a write under way end
// before waveOutReset and refuses any later one, so nothing goes out again
// once the reset has begun.
class TWin32WaveOut final : public TWaveOutDevice {
 public:
  TWin32WaveOut(const TWinMmApi& api, TWaveOutProc proc, void* instance)
      : FApi(api), FProc(proc), FInstance(instance) {
    InitializeCriticalSection(&FReturnLock);
  }
  ~TWin32WaveOut() override {
    if (FWake != nullptr) CloseHandle(FWake);
    DeleteCriticalSection(&FReturnLock);
  }

  bool Open(const TWaveFormat& format) {
    FWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (FWake == nullptr) return false;
    FThread = CreateThread(nullptr, 0, &RefillThread, this, 0, nullptr);
    if (FThread == nullptr) return false;
    // As prompt as the system's own callback thread, which it stands in for.
    SetThreadPriority(FThread, THREAD_PRIORITY_HIGHEST);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = static_cast<WORD>(format.Channels);
    wfx.nSamplesPerSec = static_cast<DWORD>(format.SamplesPerSec);
    wfx.wBitsPerSample = static_cast<WORD>(format.BitsPerSample);
    wfx.nBlockAlign = static_cast<WORD>(format.Channels * format.BitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    wfx.cbSize = 0;
    HWAVEOUT handle = nullptr;
    if (FApi.Open(&handle, WAVE_MAPPER, &wfx, reinterpret_cast<DWORD_PTR>(&Callback),
                  reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      StopThread();
      return false;
    }
    FHandle = handle;
    return true;
  }

  void PrepareHeader(TWaveHeader* header) override {
    for (int i = 0; i < kSlots; ++i) {
      if (FSlotUsed[i]) continue;
      WAVEHDR& slot = FSlots[i];
      slot = WAVEHDR{};
      slot.lpData = reinterpret_cast<LPSTR>(header->Data);
      slot.dwBufferLength = header->BufferLength;
      slot.dwUser = reinterpret_cast<DWORD_PTR>(header);
      if (FApi.Prepare(FHandle, &slot, sizeof slot) != MMSYSERR_NOERROR) return;
      FSlotUsed[i] = true;
      header->DeviceSlot = &slot;
      header->Flags |= WHDR_PREPARED;
      return;
    }
  }

  void Write(TWaveHeader* header) override {
    auto* slot = static_cast<WAVEHDR*>(header->DeviceSlot);
    if (slot == nullptr) return;
    // Counted before the stop flag is looked at, so Reset either sees this
    // write coming or this write sees the flag.
    FQueued.fetch_add(1);
    if (FStopping.load()) {
      FQueued.fetch_sub(1);
      return;
    }
    slot->lpData = reinterpret_cast<LPSTR>(header->Data);
    slot->dwBufferLength = header->BufferLength;
    header->Flags |= WHDR_INQUEUE;
    if (FApi.Write(FHandle, slot, sizeof *slot) != MMSYSERR_NOERROR) {
      header->Flags &= ~WHDR_INQUEUE;
      FQueued.fetch_sub(1);
    }
  }

  void Reset() override {
    if (Stop()) FStopping.store(false);
  }

  void UnprepareHeader(TWaveHeader* header) override {
    auto* slot = static_cast<WAVEHDR*>(header->DeviceSlot);
    if (slot == nullptr) return;
    FApi.Unprepare(FHandle, slot, sizeof *slot);
    FSlotUsed[slot - FSlots] = false;
    header->DeviceSlot = nullptr;
    header->Flags &= ~(WHDR_PREPARED | WHDR_INQUEUE);
  }

  void Close() override {
    // No write from here on, and none under way while the device closes.
    Quiesce();
    MMRESULT result = FApi.Close(FHandle);
    if (result == WAVERR_STILLPLAYING) {
      Stop();
      result = FApi.Close(FHandle);
    }
    // A device that will not close may still call us: then we stay.
    if (result != MMSYSERR_NOERROR) return;
    WaitFor([this] { return FCloseSeen.load(); });
    StopThread();
    delete this;
  }

 private:
  // Refuses writes from now on. A refill that is writing its buffer again
  // finishes first; any later one leaves its buffer where it is. True when
  // that happened in time.
  bool Quiesce() {
    FStopping.store(true);
    return WaitFor([this] { return FInProc.load() == 0; });
  }

  // Leaves writes refused; true when every buffer came back and went
  // through the procedure in time.
  bool Stop() {
    const bool quiet = Quiesce();
    FApi.Reset(FHandle);
    // Every queued buffer comes back through the callback and our thread.
    const bool drained = WaitFor([this] { return FQueued.load() == 0 && FInProc.load() == 0; });
    return quiet && drained;
  }

  static void CALLBACK Callback(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                                DWORD_PTR) {
    auto* self = reinterpret_cast<TWin32WaveOut*>(instance);
    if (self == nullptr) return;
    if (msg == MM_WOM_CLOSE) {
      self->FCloseSeen.store(true);  // the last time we touch the object
      return;
    }
    if (msg != MM_WOM_DONE || param1 == 0) return;
    // Only calls the system allows inside the callback.
    EnterCriticalSection(&self->FReturnLock);
    // A slot is written at most once before it comes back: the ring cannot
    // overflow.
    if (self->FReturnCount < kSlots) {
      self->FReturned[(self->FReturnFirst + self->FReturnCount) % kSlots] =
          reinterpret_cast<WAVEHDR*>(param1);
      ++self->FReturnCount;
    }
    LeaveCriticalSection(&self->FReturnLock);
    SetEvent(self->FWake);
  }

  WAVEHDR* TakeReturned() {
    EnterCriticalSection(&FReturnLock);
    WAVEHDR* slot = nullptr;
    if (FReturnCount > 0) {
      slot = FReturned[FReturnFirst];
      FReturnFirst = (FReturnFirst + 1) % kSlots;
      --FReturnCount;
      FInProc.fetch_add(1);
    }
    LeaveCriticalSection(&FReturnLock);
    return slot;
  }

  static DWORD WINAPI RefillThread(void* param) {
    auto* self = static_cast<TWin32WaveOut*>(param);
    for (;;) {
      WaitForSingleObject(self->FWake, INFINITE);
      while (WAVEHDR* slot = self->TakeReturned()) {
        auto* header = reinterpret_cast<TWaveHeader*>(slot->dwUser);
        if (header != nullptr) {
          header->Flags &= ~WHDR_INQUEUE;
          self->FProc(self, MM_WOM_DONE, self->FInstance, header, 0);
        }
        self->FQueued.fetch_sub(1);
        self->FInProc.fetch_sub(1);
      }
      // Quits only with the ring empty, so no header stays marked queued.
      if (self->FQuit.load()) return 0;
    }
  }

  void StopThread() {
    FQuit.store(true);
    SetEvent(FWake);
    // Our own thread, which only waits or refills: it ends promptly.
    WaitForSingleObject(FThread, INFINITE);
    CloseHandle(FThread);
    FThread = nullptr;
  }

  static constexpr int kSlots = 8;
  const TWinMmApi& FApi;
  TWaveOutProc FProc;
  void* FInstance;
  HWAVEOUT FHandle = nullptr;
  WAVEHDR FSlots[kSlots] = {};
  bool FSlotUsed[kSlots] = {};
  std::atomic<bool> FStopping{false};
  // Buffers written and not yet through the procedure.
  std::atomic<int> FQueued{0};
  std::atomic<bool> FCloseSeen{false};

  // Returned headers on their way from the callback to our thread, oldest
  // first.
  CRITICAL_SECTION FReturnLock;
  WAVEHDR* FReturned[kSlots] = {};
  int FReturnFirst = 0;
  int FReturnCount = 0;
  HANDLE FWake = nullptr;
  HANDLE FThread = nullptr;
  std::atomic<bool> FQuit{false};
  // Headers taken from the ring and not yet through the procedure.
  std::atomic<int> FInProc{0};
};

}  // namespace

FARPROC WinMmProc(const char* name) {
  static const HMODULE winmm = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return winmm != nullptr ? GetProcAddress(winmm, name) : nullptr;
}

const TWinMmApi& SystemWinMm() {
  static const TWinMmApi api = [] {
    TWinMmApi a{WinMmFunction<decltype(TWinMmApi::Open)>("waveOutOpen"),
                WinMmFunction<decltype(TWinMmApi::Prepare)>("waveOutPrepareHeader"),
                WinMmFunction<decltype(TWinMmApi::Write)>("waveOutWrite"),
                WinMmFunction<decltype(TWinMmApi::Reset)>("waveOutReset"),
                WinMmFunction<decltype(TWinMmApi::Unprepare)>("waveOutUnprepareHeader"),
                WinMmFunction<decltype(TWinMmApi::Close)>("waveOutClose")};
    const bool whole = a.Open != nullptr && a.Prepare != nullptr && a.Write != nullptr &&
                       a.Reset != nullptr && a.Unprepare != nullptr && a.Close != nullptr;
    return whole ? a : TWinMmApi{};
  }();
  return api;
}

TWaveOutDevice* OpenWin32WaveOut(const TWaveFormat& format, TWaveOutProc proc, void* instance,
                                 const TWinMmApi& api) {
  if (api.Open == nullptr) return nullptr;
  if (format.BitsPerSample != 8 && format.BitsPerSample != 16) return nullptr;
  if (format.Channels < 1 || format.Channels > 2 || format.SamplesPerSec <= 0) return nullptr;
  auto* device = new TWin32WaveOut(api, proc, instance);
  if (!device->Open(format)) {
    delete device;
    return nullptr;
  }
  return device;
}

}  // namespace halvek
