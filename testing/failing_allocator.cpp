#include "testing/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

constexpr long kNever = -1;
long fail_after = kNever;

void* Allocate(std::size_t n) {
  if (fail_after == 0) return nullptr;
  if (fail_after > 0) --fail_after;
  return std::malloc(n != 0 ? n : 1);
}

// Out of line, so that the compiler does not pair the malloc and the free
// across the standard operators' declarations.
__attribute__((noinline)) void Release(void* p) { std::free(p); }

}  // namespace

void FailAllocationsAfter(long allowed) { fail_after = allowed; }
void StopFailingAllocations() { fail_after = kNever; }

void* operator new(std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
