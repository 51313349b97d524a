/*
 * Builds a 44-byte header and the samples in one memory buffer, then writes that buffer to a file.
 * EncodeWav lays down the fields in order through the Put helpers; WriteWav returns false with a
 * reason in error when the file cannot be created or written.
 */
#include "wav_write.h"

#include <cstdio>

namespace halvek::tools {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, so 0x12345678 goes out as 78 56 34 12.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> EncodeWav(const std::int16_t* samples, std::size_t count,
                                    int sampleRate) {
  const auto dataBytes = static_cast<std::uint32_t>(count * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The size leaves out the tag and this field itself, 44 - 8 = 36. Three samples make 6 data
  // bytes and a value of 42.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<std::uint32_t>(sampleRate));
  Put32(out, static_cast<std::uint32_t>(sampleRate) * 2);  // bytes per second
  Put16(out, 2);                                           // bytes per frame
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (std::size_t i = 0; i < count; ++i) Put16(out, static_cast<std::uint16_t>(samples[i]));
  return out;
}

bool WriteWav(const std::string& path, const std::int16_t* samples, std::size_t count,
              int sampleRate, std::string& error) {
  const std::vector<std::uint8_t> bytes = EncodeWav(samples, count, sampleRate);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even after a short write, so the handle is released. Its result counts because
  // buffered bytes may reach the disk only then.
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace halvek::tools
