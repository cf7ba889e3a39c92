// Large blocks for the mesh store's arena and the store's records.
// On Linux a block can be offered to the kernel for huge pages, which
// roughly halves what a jump across hundreds of megabytes costs and faults
// the memory in a five-hundredth as often, but the kernel clears a huge page
// at first touch at a sixth of the speed of ordinary pages (and may compact
// memory first). The mesh's arena, touched first and most, takes ordinary
// pages: on the million-point grid, a million random points and the
// four-million-point grid alike that made whole runs faster (README, Speed).
#pragma once

#include <cstddef>

// What pages a block asks for.
enum class Pages { kHuge, kOrdinary };

// The size of a huge page, and of the blocks a stage can hand to the next
// (BlockReuse).
constexpr size_t kBigBlockUnit = size_t(1) << 21;

// At least `bytes` of memory aligned to 2 MiB, or none when exhausted.
// Freed with the same size.
void* AllocateBigBlock(size_t bytes, Pages pages = Pages::kHuge);
void FreeBigBlock(void* block, size_t bytes);

// A block of at least `bytes`, aligned to 64: a big block from 1 MiB on, an
// ordinary allocation below, where a huge page would be mostly untouched
// memory to clear (a book's small mazes each make and free their meshes).
// Freed with the same size.
void* AllocateBlock(size_t bytes, Pages pages = Pages::kHuge);
void FreeBlock(void* block, size_t bytes);

// While one lives, the big blocks of exactly kBigBlockUnit that its thread
// frees are kept and handed out again (with the pages they have) by the
// next AllocateBigBlock calls of that size on the thread, instead of going back to the system: the
// kernel clears every page it hands out at first touch, at a fraction of the speed of writing
// memory already there (the mesh's arena, freed before the store's records are made, then serves
// them). What is still kept when it ends is freed. At most one lives per thread at a time.
class BlockReuse {
 public:
  BlockReuse();
  BlockReuse(const BlockReuse&) = delete;
  BlockReuse& operator=(const BlockReuse&) = delete;
  ~BlockReuse();
};
