// Large blocks for the mesh store's arena and the store's records.
// The mesh is visited in the order the points come, which for scattered
// input means a jump across hundreds of megabytes per step; on Linux the
// blocks are offered to the kernel for huge pages, which roughly halves what
// such a jump costs and faults the memory in a five-hundredth as often.
#pragma once

#include <cstddef>

// At least `bytes` of memory aligned to 2 MiB, or none when exhausted.
void* AllocateBigBlock(size_t bytes);
void FreeBigBlock(void* block);

// A block of at least `bytes`, aligned to 64: a big block from 1 MiB on, an
// ordinary allocation below, where a huge page would be mostly untouched
// memory to clear (a book's small mazes each make and free their meshes).
// Freed with the same size.
void* AllocateBlock(size_t bytes);
void FreeBlock(void* block, size_t bytes);
