#include "triangulation/big_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % kBigBlockUnit == 0; }

TEST(BigBlock, IsAlignedAndWritableThroughout) {
  for (size_t bytes : {size_t(1) << 20, kBigBlockUnit, 3 * kBigBlockUnit + 5}) {
    for (Pages pages : {Pages::kHuge, Pages::kOrdinary}) {
      auto* block = static_cast<unsigned char*>(AllocateBlock(bytes, pages));
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(Aligned(block)) << bytes;
      std::memset(block, 0xA5, bytes);
      EXPECT_EQ(block[0], 0xA5);
      EXPECT_EQ(block[bytes - 1], 0xA5);
      FreeBlock(block, bytes);
    }
  }
}

TEST(BigBlock, ReuseHandsFreedUnitsToTheNextAllocations) {
  void* unit = AllocateBlock(kBigBlockUnit, Pages::kOrdinary);
  void* larger = AllocateBlock(2 * kBigBlockUnit);
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(larger, nullptr);
  {
    BlockReuse reuse;
    static_cast<char*>(unit)[0] = 7;
    FreeBlock(unit, kBigBlockUnit);
    FreeBlock(larger, 2 * kBigBlockUnit);  // not a unit: given back
    // A record block a little under the unit takes the kept one, with what
    // was written there (it is not cleared again).
    void* again = AllocateBlock(kBigBlockUnit - 48);
    EXPECT_EQ(again, unit);
    EXPECT_EQ(static_cast<char*>(again)[0], 7);
    void* fresh = AllocateBlock(kBigBlockUnit);  // none kept: a new one
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, unit);
    FreeBlock(again, kBigBlockUnit - 48);
    FreeBlock(fresh, kBigBlockUnit);
  }  // the two kept blocks are given back here
  // Outside a BlockReuse nothing is kept: what is freed goes back.
  void* block = AllocateBlock(kBigBlockUnit);
  ASSERT_NE(block, nullptr);
  FreeBlock(block, kBigBlockUnit);
}

}  // namespace
