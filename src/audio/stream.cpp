#include "app/form.h"

namespace halvek {

namespace {

std::int16_t* Samples(std::uint8_t* data) {
  return reinterpret_cast<std::int16_t*>(data);
}

}  // namespace

void TForm1::InitAudio() {
  const TWaveFormat format{kSampleRate, 1, 16};
  TWaveOutDevice* device = FHost->OpenWaveOut(format, &TForm1::WaveOutProc, this);
  if (device == nullptr) {
    // No sound card: the game plays in silence.
    FWaveOut.store(nullptr);
    return;
  }
  // Stored before the first fill: buffer 0 may come back while 1 to 3 are
  // still being filled, and it has to go out again.
  FWaveOut.store(device);
  for (int i = 0; i < kWaveBufferCount; ++i) {
    TWaveHeader& header = FWaveHeaders[i];
    header = TWaveHeader{};
    header.Data = FWaveBuffers[i];
    header.BufferLength = kWaveBufferBytes;
    device->PrepareHeader(&header);
    FillAudio(Samples(FWaveBuffers[i]), kWaveBufferSamples);
    device->Write(&header);
  }
}

void TForm1::DoneAudio() {
  // Cleared first, so buffers coming back from now on stay where they are.
  TWaveOutDevice* device = FWaveOut.exchange(nullptr);
  if (device == nullptr) return;
  // The device hands back every queued buffer and lets a refill already
  // under way finish before it returns.
  device->Reset();
  for (TWaveHeader& header : FWaveHeaders) device->UnprepareHeader(&header);
  device->Close();
}

void TForm1::WaveOutProc(TWaveOutDevice* device, unsigned msg, void* instance, TWaveHeader* header,
                         std::uintptr_t) {
  if (msg != WOM_DONE || instance == nullptr || header == nullptr) return;
  auto* form = static_cast<TForm1*>(instance);
  if (form->FWaveOut.load() == nullptr) return;
  form->FillAudio(Samples(header->Data), kWaveBufferSamples);
  device->Write(header);
}

}  // namespace halvek
