/*
 * Replaces the global operator new and delete for the whole program, so that allocations made
 * through them pass a counter that a test can switch on. The new forms go through Allocate or
 * AllocateAligned, which report the requested size to Count before they take the memory. The
 * delete forms release it with the matching call, std::free or FreeAligned. Arming resets the
 * tally, and the results stay readable after disarming.
 */
#include "support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace halvek::test_support {

namespace {
// Constant initial values make these ready before any dynamic initialisation runs, when operator
// new may already be called.
std::atomic<bool> gArmed{false};
std::atomic<std::size_t> gCount{0};
std::atomic<std::size_t> gFirstSize{0};

void Count(std::size_t size) {
  if (!gArmed.load(std::memory_order_relaxed)) return;
  // fetch_add returns the count before the addition, so just the call that takes it from 0 to 1
  // records its size, even when several threads allocate at once.
  if (gCount.fetch_add(1, std::memory_order_relaxed) == 0) gFirstSize = size;
}

void* Allocate(std::size_t size) {
  Count(size);
  // malloc(0) may return null, which the throwing forms would take for failure, so an empty
  // request asks for one byte.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  Count(size);
  const std::size_t a = static_cast<std::size_t>(align);
#ifdef _WIN32
  // The Windows C runtime's free() cannot release an over-aligned block, so
  // it has a pair of its own.
  return _aligned_malloc(size == 0 ? 1 : size, a);
#else
  // aligned_alloc wants the size to be a multiple of the alignment.
  const std::size_t rounded = (size + a - 1) / a * a;
  // For 100 bytes at alignment 64, rounded is (100 + 63) / 64 * 64 = 128. A size of 0 stays 0 and
  // takes one whole alignment unit instead.
  return std::aligned_alloc(a, rounded == 0 ? a : rounded);
#endif
}

void FreeAligned(void* p) {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}
}  // namespace

void ArmAllocCounter() {
  gCount = 0;
  gFirstSize = 0;
  // Raised last, so that this thread's next allocation starts from a zero tally.
  gArmed = true;
}

void DisarmAllocCounter() {
  gArmed = false;
}

std::size_t AllocationsWhileArmed() {
  return gCount.load();
}

std::size_t FirstArmedAllocationSize() {
  return gFirstSize.load();
}

}  // namespace halvek::test_support

using halvek::test_support::Allocate;
using halvek::test_support::AllocateAligned;
using halvek::test_support::FreeAligned;

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = AllocateAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = AllocateAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  FreeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  FreeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  FreeAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(p);
}
