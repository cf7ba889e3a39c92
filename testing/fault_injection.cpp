/*
 * Repeats a stage, letting more allocations through each time, until a run returns 0.
 */
#include "testing/fault_injection.h"

#include <gtest/gtest.h>

#include <new>

#include "testing/failing_allocator.h"

namespace {

// No stage of the tests makes this many allocations.
constexpr long kMostAllocations = 1000000;

}  // namespace

long FailEachAllocationInTurn(const std::function<int()>& stage,
                              const std::function<void(long n)>& contract, long step) {
  long failures = 0;
  for (long n = 1; n <= kMostAllocations; n += step) {
    // The n-th allocation is the first to fail: n = 1 refuses the very first, n = 3 lets two
    // through.
    FailAllocationsAfter(n - 1);
    int result;
    try {
      result = stage();
    } catch (const std::bad_alloc&) {
      StopFailingAllocations();
      ADD_FAILURE() << "std::bad_alloc escaped with allocation " << n << " failing";
      return failures;
    }
    // Comes before the checks, since gtest's messages and contract may allocate too.
    StopFailingAllocations();
    if (result == 0) return failures;
    EXPECT_EQ(result, 1) << "with allocation " << n << " failing";
    ++failures;
    contract(n);
  }
  ADD_FAILURE() << "never succeeds";
  return failures;
}
