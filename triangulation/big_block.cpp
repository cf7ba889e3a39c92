/*
 * Hands out aligned blocks from the non-throwing operator new, so exhaustion shows as a null
 * pointer, with the alignment chosen by size.
 */
#include "triangulation/big_block.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
constexpr size_t kHugePage = size_t(1) << 21;
constexpr size_t kBigFrom = size_t(1) << 20;
constexpr std::align_val_t kLine{64};
}  // namespace

void* AllocateBigBlock(size_t bytes) {
  // Rounds up to whole huge pages: 3 MiB becomes 4 MiB.
  size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = ::operator new (rounded, std::align_val_t{kHugePage}, std::nothrow);
#ifdef __linux__
  // Only advice: without huge pages the block works the same.
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeBigBlock(void* block) { ::operator delete (block, std::align_val_t{kHugePage}); }

void* AllocateBlock(size_t bytes) {
  if (bytes >= kBigFrom) return AllocateBigBlock(bytes);
  return ::operator new(bytes, kLine, std::nothrow);
}

void FreeBlock(void* block, size_t bytes) {
  // Repeats AllocateBlock's choice, because the alignment given to delete must equal the one given
  // to new.
  if (bytes >= kBigFrom)
    FreeBigBlock(block);
  else
    ::operator delete(block, kLine);
}
