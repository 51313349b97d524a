/*
 * Keeps named byte arrays in a fixed table, searched from the front by name. Entries hold the
 * caller's pointers, not copies, so names and data must stay alive as long as lookups can happen.
 */
#include "splash/resources.h"

#include <cstring>

namespace halvek {

namespace {

// Zero-initialised storage, so it is ready before any unit registers.
TEmbeddedResource Table[kMaxEmbeddedResources];
int Count = 0;

}  // namespace

bool RegisterEmbeddedResource(const char* name, const std::uint8_t* data, std::size_t size) {
  if (name == nullptr || FindEmbeddedResource(name) != nullptr) return false;
  if (Count >= kMaxEmbeddedResources) return false;
  Table[Count++] = {name, data, size};
  return true;
}

const TEmbeddedResource* FindEmbeddedResource(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < Count; ++i)
    if (std::strcmp(Table[i].Name, name) == 0) return &Table[i];
  return nullptr;
}

}  // namespace halvek
