#pragma once
// Raw data built into the program. The build turns each file into a unit
// with a byte array that registers itself here under its resource name
// before main runs; nothing is read from disk for it.
#include <cstddef>
#include <cstdint>

namespace halvek {

struct TEmbeddedResource {
  const char* Name;
  const std::uint8_t* Data;
  std::size_t Size;
};

constexpr int kMaxEmbeddedResources = 16;

// Called by the generated units; a name registered twice keeps its first
// bytes. False when the table is full or the name is taken.
bool RegisterEmbeddedResource(const char* name, const std::uint8_t* data, std::size_t size);
// Null when the program has no resource of that name.
const TEmbeddedResource* FindEmbeddedResource(const char* name);

}  // namespace halvek
