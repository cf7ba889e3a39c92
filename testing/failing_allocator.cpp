/*
 * Replaces the global operator new and delete so that a test can make allocation fail at a chosen
 * point. Requests go through Allocate or AllocateAligned, which both ask Fails first and so draw
 * on one allowance and one counter. Every delete ends in Release.
 */
#include "testing/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

constexpr long kNever = -1;
// Negative means no failures, zero that every request fails, and positive how many may still
// succeed.
long fail_after = kNever;
long allocations = 0;

// True when this allocation is to fail.
bool Fails() {
  ++allocations;
  if (fail_after == 0) return true;
  // Set to 2, it lets two requests through and then stays at 0, so failures last until it is set
  // again.
  if (fail_after > 0) --fail_after;
  return false;
}

// malloc(0) may return null, which would pass for a failure, so an empty request takes one byte.
void* Allocate(std::size_t n) { return Fails() ? nullptr : std::malloc(n != 0 ? n : 1); }

void* AllocateAligned(std::size_t n, std::align_val_t a) {
  if (Fails()) return nullptr;
  std::size_t align = static_cast<std::size_t>(a);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at
  // 16 become 32. The result can be freed with free, like malloc's.
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}

// Out of line, so that the compiler does not pair the malloc and the free
// across the standard operators' declarations.
__attribute__((noinline)) void Release(void* p) { std::free(p); }

}  // namespace

void FailAllocationsAfter(long allowed) { fail_after = allowed; }
void StopFailingAllocations() { fail_after = kNever; }
long AllocationCount() { return allocations; }
void ResetAllocationCount() { allocations = 0; }

void* operator new(std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateAligned(n, a);
}
void* operator new(std::size_t n, std::align_val_t a) {
  void* p = AllocateAligned(n, a);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
