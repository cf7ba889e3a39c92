#include "triangulation/big_block.h"

#include <cstdint>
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

#ifdef __linux__
// On Linux a big block is a mapping of its own, given back whole when it is
// freed, so that what stays resident is what is in use: glibc's aligned
// allocations of this size left 27 MiB more resident on the million-point
// grid. (The leak checkers do not follow mappings; the pool and the arena
// that hold the blocks are checked.)
void* MapBigBlock(size_t rounded) {
  size_t span = rounded + kBigBlockUnit;  // room to align
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + kBigBlockUnit - 1) & ~uintptr_t(kBigBlockUnit - 1);
  if (aligned > start) munmap(raw, aligned - start);
  uintptr_t end = start + span;
  if (aligned + rounded < end)
    munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
  return reinterpret_cast<void*>(aligned);
}

void ReleaseBigBlock(void* block, size_t rounded) { munmap(block, rounded); }
#else
void* MapBigBlock(size_t rounded) {
  return ::operator new (rounded, std::align_val_t{kBigBlockUnit}, std::nothrow);
}

void ReleaseBigBlock(void* block, size_t) {
  ::operator delete (block, std::align_val_t{kBigBlockUnit});
}
#endif

}  // namespace

void* AllocateBigBlock(size_t bytes, Pages pages) {
  size_t rounded = (bytes + kBigBlockUnit - 1) / kBigBlockUnit * kBigBlockUnit;
  if (rounded == kBigBlockUnit && !kept.blocks.empty()) {
    void* block = kept.blocks.back();
    kept.blocks.pop_back();
    return block;
  }
  void* block = MapBigBlock(rounded);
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
  ReleaseBigBlock(block, rounded);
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
  for (void* block : kept.blocks) ReleaseBigBlock(block, kBigBlockUnit);
  std::vector<void*>().swap(kept.blocks);
}
