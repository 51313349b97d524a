#pragma once
// Mono 16-bit PCM in a RIFF/WAVE container, byte for byte the same on every
// machine (little-endian fields written one by one).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halvek::tools {

std::vector<std::uint8_t> EncodeWav(const std::int16_t* samples, std::size_t count, int sampleRate);
bool WriteWav(const std::string& path, const std::int16_t* samples, std::size_t count,
              int sampleRate, std::string& error);

}  // namespace halvek::tools
