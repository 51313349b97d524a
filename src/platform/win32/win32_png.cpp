/*
 * Turns PNG bytes into a B, G, R bitmap and back through the Windows Imaging Component. Both
 * directions open COM for the call, create the imaging factory and then run a chain of steps in
 * which the first failure stops the work and becomes the error text. Decoding goes from a stream
 * over the caller's bytes through decoder, frame and converter to a 32-bit buffer, then row by row
 * into the picture. Encoding writes the rows into a growing memory stream and copies the result
 * out. The output is emptied first and filled last, so a reported failure leaves it empty.
 */
#include "platform/win32/win32_png.h"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace halvek {

namespace {

// COM for the length of one call, unless the thread already has it.
class TComScope {
 public:
  // A thread already in this mode gives S_FALSE, which is a success and still needs its
  // CoUninitialize. A thread in the other mode gives a failure: COM is usable there, but there is
  // nothing to undo.
  TComScope() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~TComScope() {
    if (SUCCEEDED(FResult)) CoUninitialize();
  }
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;

 private:
  HRESULT FResult;
};

// Holds one reference and releases it at the end of the scope. Out() does not release what is
// already held, so use it only on an empty pointer.
template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  ~TComPtr() {
    if (FPointer != nullptr) FPointer->Release();
  }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  T** Out() { return &FPointer; }
  T* operator->() const { return FPointer; }
  T* Get() const { return FPointer; }

 private:
  T* FPointer = nullptr;
};

std::string Failed(const char* step, HRESULT hr) {
  char line[128];
  std::snprintf(line, sizeof line, "%s failed (HRESULT 0x%08lX)", step,
                static_cast<unsigned long>(hr));
  return line;
}

bool CreateFactory(TComPtr<IWICImagingFactory>& factory, std::string& error) {
  const HRESULT hr =
      CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out()));
  if (FAILED(hr)) error = Failed("creating the imaging factory", hr);
  return SUCCEEDED(hr);
}

}  // namespace

bool DecodePngWic(const std::uint8_t* data, std::size_t size, TBitmap& picture,
                  std::string& error) {
  picture.SetSize(0, 0);
  if (data == nullptr || size == 0) {
    error = "no data";
    return false;
  }
  // The stream takes its length as a 32-bit DWORD, so a larger size would be cut short by the
  // cast.
  if (size > UINT_MAX) {
    error = "too large";
    return false;
  }
  // Declared before the interface pointers, so it is destroyed after them: the last Release must
  // come before CoUninitialize.
  const TComScope com;
  TComPtr<IWICImagingFactory> factory;
  if (!CreateFactory(factory, error)) return false;
  TComPtr<IWICStream> stream;
  HRESULT hr = factory->CreateStream(stream.Out());
  if (SUCCEEDED(hr)) {
    // The stream reads the caller's memory in place, without a copy, so data has to stay valid
    // until the pixels are out.
    hr = stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
  }
  if (FAILED(hr)) {
    error = Failed("reading the bytes", hr);
    return false;
  }
  TComPtr<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.Out());
  if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
  if (FAILED(hr)) {
    error = Failed("decoding as PNG", hr);
    return false;
  }
  TComPtr<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  hr = decoder->GetFrame(0, frame.Out());
  if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) {
    error = Failed("reading the picture", hr);
    return false;
  }
  // Keeps width * 4 * height within an int, by division so that the test itself cannot overflow.
  // For a width of 30000 the limit is 2147483647 / 30000 / 4 = 17895 rows.
  if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX / width / 4) {
    error = "bad picture size";
    return false;
  }
  // Premultiplied: each colour already carries its alpha, which is the
  // picture laid over black.
  TComPtr<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(converter.Out());
  if (SUCCEEDED(hr)) {
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0.0, WICBitmapPaletteTypeCustom);
  }
  if (FAILED(hr)) {
    error = Failed("converting the pixels", hr);
    return false;
  }
  const UINT stride = width * 4;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(stride) * height);
  hr = converter->CopyPixels(nullptr, stride, static_cast<UINT>(bgra.size()), bgra.data());
  if (FAILED(hr)) {
    error = Failed("decoding the pixels", hr);
    return false;
  }
  picture.SetSize(static_cast<int>(width), static_cast<int>(height));
  for (UINT y = 0; y < height; ++y) {
    const std::uint8_t* in = bgra.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = picture.Row(static_cast<int>(y));
    // Drops the fourth byte of each pixel. A colour of 200 at alpha 128 arrives here as about 100.
    for (UINT x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  return true;
}

bool EncodePngWic(const TBitmap& picture, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  if (picture.Width() <= 0 || picture.Height() <= 0) {
    error = "empty picture";
    return false;
  }
  const TComScope com;
  TComPtr<IWICImagingFactory> factory;
  if (!CreateFactory(factory, error)) return false;
  TComPtr<IStream> stream;
  // TRUE makes the stream own its memory block and free it on release, so the handle fetched below
  // is never freed here.
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.Out());
  if (FAILED(hr)) {
    error = Failed("making a memory stream", hr);
    return false;
  }
  TComPtr<IWICBitmapEncoder> encoder;
  TComPtr<IWICBitmapFrameEncode> frame;
  hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.Out(), nullptr);
  if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
  const UINT width = static_cast<UINT>(picture.Width());
  const UINT height = static_cast<UINT>(picture.Height());
  if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  // SetPixelFormat may put the nearest format it supports into its argument and still succeed; the
  // rows would then be misread.
  if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) hr = E_FAIL;
  // Our rows are B, G, R without padding, which is this format exactly.
  if (SUCCEEDED(hr)) {
    hr = frame->WritePixels(height, width * 3, static_cast<UINT>(picture.SizeBytes()),
                            const_cast<BYTE*>(picture.Data()));
  }
  // The frame has to be committed before the encoder, which completes the file.
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  if (FAILED(hr)) {
    error = Failed("encoding as PNG", hr);
    return false;
  }
  HGLOBAL memory = nullptr;
  STATSTG stat{};
  hr = GetHGlobalFromStream(stream.Get(), &memory);
  // The length comes from the stream, since the memory block can be larger than what was written.
  // STATFLAG_NONAME avoids a name string that would have to be freed.
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) {
    error = Failed("reading the encoded bytes", hr);
    return false;
  }
  const void* encoded = GlobalLock(memory);
  if (encoded == nullptr) {
    error = "reading the encoded bytes failed";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
  std::memcpy(bytes.data(), encoded, bytes.size());
  GlobalUnlock(memory);
  return true;
}

}  // namespace halvek
