// Test support: the program's allocations with a fault to inject. A test
// binary that links trimaze_failing_allocator gets operator new and delete
// that fail, as when memory is exhausted, once a set number of allocations
// has been made; until then, and by default, they allocate as usual.
#pragma once

// After `allowed` more allocations, every allocation fails (operator new
// throws std::bad_alloc, the nothrow forms return none).
void FailAllocationsAfter(long allowed);

// Every allocation succeeds again.
void StopFailingAllocations();

// The number of allocations asked for since the count was last reset (by
// ResetAllocationCount), failed ones included.
long AllocationCount();
void ResetAllocationCount();
