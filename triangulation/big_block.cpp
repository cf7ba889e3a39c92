#include "triangulation/big_block.h"

#include <new>
#include <vector>

#include "core/per_thread.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
constexpr size_t kBigFrom = size_t(1) << 20;
constexpr std::align_val_t kLine{64};

// The thread's kept blocks, while a BlockReuse lives.
struct KeptBlocks {
  bool keeping = false;
  std::vector<void*> blocks;
};
TRIMAZE_PER_THREAD KeptBlocks kept;

void ReleaseBigBlock(void* block) {
  ::operator delete (block, std::align_val_t{kBigBlockUnit});
}

}  // namespace

void* AllocateBigBlock(size_t bytes, Pages pages) {
  size_t rounded = (bytes + kBigBlockUnit - 1) / kBigBlockUnit * kBigBlockUnit;
  if (rounded == kBigBlockUnit && !kept.blocks.empty()) {
    void* block = kept.blocks.back();
    kept.blocks.pop_back();
    return block;
  }
  void* block = ::operator new (rounded, std::align_val_t{kBigBlockUnit}, std::nothrow);
#ifdef __linux__
  // Only advice: the block works the same with either kind of page.
  if (block != nullptr)
    madvise(block, rounded, pages == Pages::kHuge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)pages;
#endif
  return block;
}

void FreeBigBlock(void* block, size_t bytes) {
  size_t rounded = (bytes + kBigBlockUnit - 1) / kBigBlockUnit * kBigBlockUnit;
  if (kept.keeping && rounded == kBigBlockUnit) {
    try {
      kept.blocks.push_back(block);
      return;
    } catch (const std::bad_alloc&) {
      // No room to keep it: it goes back.
    }
  }
  ReleaseBigBlock(block);
}

void* AllocateBlock(size_t bytes, Pages pages) {
  if (bytes >= kBigFrom) return AllocateBigBlock(bytes, pages);
  return ::operator new(bytes, kLine, std::nothrow);
}

void FreeBlock(void* block, size_t bytes) {
  if (bytes >= kBigFrom)
    FreeBigBlock(block, bytes);
  else
    ::operator delete(block, kLine);
}

BlockReuse::BlockReuse() { kept.keeping = true; }

BlockReuse::~BlockReuse() {
  kept.keeping = false;
  for (void* block : kept.blocks) ReleaseBigBlock(block);
  std::vector<void*>().swap(kept.blocks);
}
