// Counts of the order index's keys, by stretch of the key range and exactly
// by key. A triangle made during the insertion under way and removed again
// learns from them, mostly without a lookup in the index, that an older
// triangle lies between it and its neighbours (fast_mesh.cpp, MeshRemove).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct KeyCounts {
  // How many keys fall in each stretch of the key range, stretches
  // ascending (each of 1 / scale from min).
  std::vector<uint32_t> by_stretch;
  double min = 0, scale = 0;
  // How many triangles have each key exactly (open addressing by the key's
  // bits; a count of 0 marks a free slot). Grids and lattices have few keys.
  struct Slot {
    uint64_t bits;
    uint32_t count;
  };
  std::vector<Slot> slots;
  size_t used = 0;
};

// Empty counts for keys in [lo, hi], in `stretches` stretches. May throw
// bad_alloc.
void InitKeyCounts(KeyCounts* counts, double lo, double hi, size_t stretches);

// Counts one more triangle with this key. May throw bad_alloc before
// changing anything.
void AddKey(KeyCounts* counts, double key);

// Counts one triangle with this key less. REQUIRES: one was counted.
void DropKey(KeyCounts* counts, double key);

// True when a triangle with this key is counted.
bool KeyFiled(const KeyCounts* counts, double key);

// True when a triangle whose key lies strictly between the keys lo and hi
// is surely counted: a stretch strictly between theirs is not empty. False
// when that is not known.
bool IndexedBetween(const KeyCounts* counts, double lo, double hi);
