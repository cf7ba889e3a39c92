// Test support: the one fault-injection loop, for every stage that promises
// what it leaves when memory runs out (its input as it was, nothing leaked,
// a result of 1). A test binary that uses it links trimaze_failing_allocator.
#pragma once

#include <functional>

// Runs stage with allocations failing from the n-th on, for n = 1, 2, ...
// (every n-th when step is larger, for stages of thousands of allocations),
// until it succeeds (returns 0); after each failed run, with every
// allocation succeeding again, calls contract(n), which checks what the
// stage promises for a failure. A failure must be a result of 1: any other,
// or a std::bad_alloc that escapes the stage, is reported as a test
// failure, and so is a stage that never succeeds. Returns the number of
// failed runs.
long FailEachAllocationInTurn(const std::function<int()>& stage,
                              const std::function<void(long n)>& contract, long step = 1);
