#pragma once
// Counts global operator new calls while armed, so a test can prove that a
// stretch of code allocates nothing. Counts on every thread.
#include <cstddef>

namespace halvek::test_support {

void ArmAllocCounter();
void DisarmAllocCounter();
std::size_t AllocationsWhileArmed();
// Size of the first allocation counted since arming (0 if none), a hint for
// finding it.
std::size_t FirstArmedAllocationSize();

// Arms for the lifetime of the object.
class TAllocWatch {
 public:
  TAllocWatch() { ArmAllocCounter(); }
  ~TAllocWatch() { DisarmAllocCounter(); }
  TAllocWatch(const TAllocWatch&) = delete;
  TAllocWatch& operator=(const TAllocWatch&) = delete;
};

}  // namespace halvek::test_support
