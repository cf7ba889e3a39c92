#include "triangulation/fast/key_counts.h"

#include <cmath>
#include <cstring>

namespace {

// The stretch of the key range holding key; ascending with the key.
size_t KeyBucket(const KeyCounts* counts, double key) {
  double b = std::floor((key - counts->min) * counts->scale);
  if (!(b > 0.0)) return 0;  // also NaN
  size_t last = counts->by_stretch.size() - 1;
  return b >= static_cast<double>(last) ? last : static_cast<size_t>(b);
}

uint64_t KeyBits(double key) {
  if (key == 0.0) key = 0.0;  // -0 is the same key
  uint64_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  return bits;
}

// The key's first slot. Keys are often round numbers whose low bits are all
// zero, so every bit is mixed into the ones taken.
size_t KeyHome(const KeyCounts* counts, uint64_t bits) {
  bits ^= bits >> 33;
  bits *= 0xFF51AFD7ED558CCDu;
  bits ^= bits >> 33;
  bits *= 0xC4CEB9FE1A85EC53u;
  bits ^= bits >> 33;
  return static_cast<size_t>(bits) & (counts->slots.size() - 1);
}

// The slot of the key's bits, or the free slot where they belong.
size_t KeySlotOf(const KeyCounts* counts, uint64_t bits) {
  size_t mask = counts->slots.size() - 1;
  size_t i = KeyHome(counts, bits);
  while (counts->slots[i].count != 0 && counts->slots[i].bits != bits) i = (i + 1) & mask;
  return i;
}

}  // namespace

void InitKeyCounts(KeyCounts* counts, double lo, double hi, size_t stretches) {
  counts->by_stretch.assign(stretches, 0);
  counts->min = lo;
  counts->scale = hi > lo ? static_cast<double>(stretches) / (hi - lo) : 0.0;
  counts->slots.assign(1024, KeyCounts::Slot{0, 0});
}

void AddKey(KeyCounts* counts, double key) {
  if (2 * (counts->used + 1) > counts->slots.size()) {
    std::vector<KeyCounts::Slot> old(counts->slots.size() * 2, KeyCounts::Slot{0, 0});
    old.swap(counts->slots);
    for (const KeyCounts::Slot& k : old)
      if (k.count != 0) counts->slots[KeySlotOf(counts, k.bits)] = k;
  }
  uint64_t bits = KeyBits(key);
  KeyCounts::Slot& k = counts->slots[KeySlotOf(counts, bits)];
  if (k.count == 0) {
    k.bits = bits;
    ++counts->used;
  }
  ++k.count;
  ++counts->by_stretch[KeyBucket(counts, key)];
}

void DropKey(KeyCounts* counts, double key) {
  --counts->by_stretch[KeyBucket(counts, key)];
  size_t mask = counts->slots.size() - 1;
  size_t i = KeySlotOf(counts, KeyBits(key));
  if (--counts->slots[i].count != 0) return;
  // The last one frees the slot, moving later slots of the probe run back
  // so that every key stays reachable.
  --counts->used;
  for (size_t j = (i + 1) & mask; counts->slots[j].count != 0; j = (j + 1) & mask) {
    size_t home = KeyHome(counts, counts->slots[j].bits);
    // j's key may move to i when its home does not lie cyclically in (i, j].
    bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    counts->slots[i] = counts->slots[j];
    counts->slots[j].count = 0;
    i = j;
  }
}

bool KeyFiled(const KeyCounts* counts, double key) {
  return counts->slots[KeySlotOf(counts, KeyBits(key))].count != 0;
}

bool IndexedBetween(const KeyCounts* counts, double lo, double hi) {
  size_t from = KeyBucket(counts, lo) + 1, to = KeyBucket(counts, hi);
  for (size_t b = from, tried = 0; b < to && tried < 32; ++b, ++tried)
    if (counts->by_stretch[b] != 0) return true;
  return false;
}
