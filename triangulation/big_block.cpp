#include "triangulation/big_block.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
constexpr size_t kHugePage = size_t(1) << 21;
}

void* AllocateBigBlock(size_t bytes) {
  size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = ::operator new (rounded, std::align_val_t{kHugePage}, std::nothrow);
#ifdef __linux__
  // Only advice: without huge pages the block works the same.
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeBigBlock(void* block) { ::operator delete (block, std::align_val_t{kHugePage}); }
