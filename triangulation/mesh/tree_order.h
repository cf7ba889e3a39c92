// The order and shape of the triangle store's unbalanced tree, kept by key.
//
// The unbalanced tree (triangle_tree.h) files a triangle before every node of
// equal key and never reorders on removal, so its in-order is ascending key
// and, among equal keys, newest first. Its shape is the Cartesian tree of a
// priority: a triangle's priority is its creation number (seq), except that
// when a node with two children goes (both in-order neighbours have larger
// priorities), its in-order predecessor takes its place and its priority.
//
// The triangles of one key form a run, newest first. Along a run the
// priorities fall, and only the run's last (oldest) triangle can hold a
// priority other than its own seq: a triangle inside a run has an older one
// after it, so it never has two children, and the predecessor that takes
// over a priority is the new last triangle of its run. A run is therefore
// its creation numbers plus the priority of its last triangle, and the
// runs, in key order, are all of the tree that changes. Grids and lattices
// have a few thousand keys for millions of triangles, so nearly every
// change touches a small run table and the newest end of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/records.h"

constexpr uint32_t kNoRun = UINT32_MAX;

struct RunEntry {
  uint64_t seq;
  Triangle* triangle;
};

// One cache line: a change that leaves both ends of the run alone reads
// nothing else but the seq's bit.
struct alignas(64) KeyRun {
  double key;
  uint64_t last_prio;  // the priority of the oldest living triangle
  uint64_t oldest;     // the seqs at entries[head] and entries[size - 1]
  uint64_t newest;
  // Oldest first, each one living or gone (TreeOrder::alive); the entries at
  // head and at the back are living. Kept when the run goes, for the run
  // that takes its number next. While capacity is 0 there is no array: the
  // run holds at most one triangle, single, whose seq is oldest (keys of
  // curved or scattered points mostly hold one triangle at a time).
  union {
    RunEntry* entries;
    Triangle* single;
  };
  uint32_t size, capacity;
  uint32_t head;        // entries before it are gone
  uint32_t live;        // living triangles
  uint32_t prev, next;  // the runs of the next smaller and larger keys
};

struct TreeOrder {
  std::vector<KeyRun> runs;  // by run number
  std::vector<uint32_t> free_runs;
  uint32_t first = kNoRun, last = kNoRun;  // the smallest and largest key
  size_t size = 0;                         // living triangles

  // Runs by key: open addressing on the key's bits.
  struct Slot {
    uint64_t bits;
    uint32_t run;  // kNoRun: free
  };
  std::vector<Slot> slots;
  size_t used = 0;

  // Stretches of the key range, ascending, each with its smallest run, so
  // that a new key finds its place; a bit per stretch marks those with one.
  // The stretches follow where the keys lie: bounds[j] .. bounds[j + 1]
  // (quantiles of the expected keys) is cut evenly into per_bound of them.
  std::vector<uint32_t> stretch_first;
  std::vector<uint64_t> stretch_used;
  std::vector<double> bounds;
  size_t per_bound = 1;
  // By even cell of [bounds.front(), bounds.back()]: the last bound at or
  // below the cell's start, where the search for a key's bound begins.
  std::vector<uint32_t> bound_at;
  double cell_scale = 0;

  std::vector<uint64_t> alive;  // a bit per seq

  TreeOrder() = default;
  TreeOrder(const TreeOrder&) = delete;
  TreeOrder& operator=(const TreeOrder&) = delete;
  ~TreeOrder();  // FreeTreeOrder
};

inline uint64_t RunKeyBits(double key) {
  if (key == 0.0) key = 0.0;  // -0 is the same key
  uint64_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  return bits;
}

// The key's first slot. Keys are often round numbers whose low bits are all
// zero, so every bit is mixed into the ones taken.
inline size_t RunSlotHome(const TreeOrder* runs, uint64_t bits) {
  bits ^= bits >> 33;
  bits *= 0xFF51AFD7ED558CCDu;
  bits ^= bits >> 33;
  bits *= 0xC4CEB9FE1A85EC53u;
  bits ^= bits >> 33;
  return static_cast<size_t>(bits) & (runs->slots.size() - 1);
}

// Asks the memory for the slot of key, ahead of filing a triangle there;
// returns the slot (RunSlotHome).
inline size_t RunsPrefetch(const TreeOrder* runs, uint64_t bits) {
  size_t home = RunSlotHome(runs, bits);
  __builtin_prefetch(&runs->slots[home]);
  return home;
}

// Empty runs for keys in [lo, hi], with about `expected` triangles at once,
// whose keys are spread as the `count` values of `sample` (any order; they
// are sorted in place). Every function here that allocates may throw
// bad_alloc; the runs are then only fit to be destroyed.
void InitTreeOrder(TreeOrder* runs, double lo, double hi, size_t expected, double* sample,
                   size_t count);

// Frees everything; the runs are empty and need InitTreeOrder again.
void FreeTreeOrder(TreeOrder* runs);

// Files t, made with seq larger than every seq filed before. Returns the
// number of its run, which stays the same while t is filed.
uint32_t RunsAdd(TreeOrder* runs, Triangle* t, uint64_t seq);

// RunsAdd with the bits of t's key and their slot (RunSlotHome) already
// worked out, as they are when the slot was asked for ahead.
uint32_t RunsAddAt(TreeOrder* runs, Triangle* t, uint64_t seq, uint64_t bits, size_t home);

// Unfiles the triangle filed with seq in run, handing its priority to its
// in-order predecessor when the unbalanced tree would give it two children.
void RunsRemove(TreeOrder* runs, uint32_t run, uint64_t seq);

// Of two distinct filed triangles, the one the unbalanced tree's depth-first
// search (near child first: right when x > key) reaches first.
const Triangle* RunsFirstReached(const TreeOrder* runs, const Triangle* a, uint64_t seqa,
                                 const Triangle* b, uint64_t seqb, double x);

// A filed triangle, or none when nothing is filed.
Triangle* RunsAny(const TreeOrder* runs);

inline bool RunsAlive(const TreeOrder* runs, uint64_t seq) {
  return (runs->alive[seq >> 6] >> (seq & 63)) & 1;
}

// Calls visit(triangle, seq, priority) for every filed triangle, in the
// tree's in-order. visit must not change the runs.
template <typename Visit>
void RunsForEach(const TreeOrder* runs, Visit visit) {
  for (uint32_t r = runs->first; r != kNoRun; r = runs->runs[r].next) {
    const KeyRun& run = runs->runs[r];
    if (run.capacity == 0) {
      if (run.size == 1) visit(run.single, run.oldest, run.last_prio);
      continue;
    }
    for (size_t i = run.size; i-- > run.head;) {
      // The triangles lie all over memory: ask for those a few ahead.
      if (i >= run.head + 8) __builtin_prefetch(run.entries[i - 8].triangle);
      const RunEntry& e = run.entries[i];
      if (!RunsAlive(runs, e.seq)) continue;
      visit(e.triangle, e.seq, i == run.head ? run.last_prio : e.seq);
    }
  }
}
