#pragma once
// Forced into the allocation counter on Windows: the C runtime there has no
// aligned_alloc, because its free() cannot release an over-aligned block.
// malloc already aligns to 16 bytes, the most any type the game allocates
// asks for; a bigger alignment fails loudly instead of corrupting the heap.
#include <cstddef>
#include <cstdlib>

namespace std {
inline void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return alignment <= 16 ? std::malloc(size) : nullptr;
}
}  // namespace std
