// Large blocks for the fast triangulation's arenas and the store's records.
// The mesh is visited in the order the points come, which for scattered
// input means a jump across hundreds of megabytes per step; on Linux the
// blocks are offered to the kernel for huge pages, which roughly halves what
// such a jump costs and faults the memory in a five-hundredth as often.
#pragma once

#include <cstddef>

// At least `bytes` of memory aligned to 2 MiB, or none when exhausted.
void* AllocateBigBlock(size_t bytes);
void FreeBigBlock(void* block);
