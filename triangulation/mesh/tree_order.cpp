#include "triangulation/mesh/tree_order.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The slot holding the key's bits, or the free slot where they belong.
size_t SlotOf(const TreeOrder* runs, uint64_t bits) {
  size_t mask = runs->slots.size() - 1;
  size_t i = RunSlotHome(runs, bits);
  while (runs->slots[i].run != kNoRun && runs->slots[i].bits != bits) i = (i + 1) & mask;
  return i;
}

uint32_t RunOf(const TreeOrder* runs, double key) {
  return runs->slots[SlotOf(runs, RunKeyBits(key))].run;
}

// Frees slot i, moving back the entries of its probe sequence that follow.
void FreeSlot(TreeOrder* runs, size_t i) {
  size_t mask = runs->slots.size() - 1;
  for (size_t j = (i + 1) & mask; runs->slots[j].run != kNoRun; j = (j + 1) & mask) {
    size_t home = RunSlotHome(runs, runs->slots[j].bits);
    // The entry at j may move to i unless its home lies cyclically in (i, j].
    bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    runs->slots[i] = runs->slots[j];
    i = j;
  }
  runs->slots[i].run = kNoRun;
  --runs->used;
}

void GrowSlots(TreeOrder* runs) {
  std::vector<TreeOrder::Slot> old(runs->slots.size() * 2, TreeOrder::Slot{0, kNoRun});
  old.swap(runs->slots);
  for (const TreeOrder::Slot& s : old)
    if (s.run != kNoRun) runs->slots[SlotOf(runs, s.bits)] = s;
}

// The stretch of the key range holding key; ascending with the key.
size_t StretchOf(const TreeOrder* runs, double key) {
  const std::vector<double>& b = runs->bounds;
  if (!(key > b.front())) return 0;  // also NaN
  if (key >= b.back()) return runs->stretch_first.size() - 1;
  // The bound at or below key, searched from the one at or below its cell's
  // start up to the one past the cell's end.
  double c = (key - b.front()) * runs->cell_scale;
  size_t cell = c > 0.0 ? static_cast<size_t>(c) : 0;
  if (cell >= runs->bound_at.size() - 1) cell = runs->bound_at.size() - 2;
  auto from = b.begin() + runs->bound_at[cell];
  auto to = b.begin() + std::min<size_t>(runs->bound_at[cell + 1] + 2, b.size());
  size_t j = static_cast<size_t>(std::upper_bound(from, to, key) - b.begin());
  if (j == 0 || !(b[j - 1] <= key && key < b[j]))  // rounding at a cell's edge
    j = static_cast<size_t>(std::upper_bound(b.begin(), b.end(), key) - b.begin());
  --j;
  double f = (key - b[j]) / (b[j + 1] - b[j]) * static_cast<double>(runs->per_bound);
  size_t within = f >= static_cast<double>(runs->per_bound - 1)
                      ? runs->per_bound - 1
                      : (f > 0.0 ? static_cast<size_t>(f) : 0);
  return j * runs->per_bound + within;
}

void MarkStretch(TreeOrder* runs, size_t s, bool used) {
  uint64_t bit = uint64_t(1) << (s & 63);
  if (used)
    runs->stretch_used[s >> 6] |= bit;
  else
    runs->stretch_used[s >> 6] &= ~bit;
}

// The first run of the first used stretch after s, or kNoRun.
uint32_t FirstRunAfter(const TreeOrder* runs, size_t s) {
  size_t w = (s + 1) >> 6;
  if (w >= runs->stretch_used.size()) return kNoRun;
  uint64_t bits = runs->stretch_used[w] & (~uint64_t(0) << ((s + 1) & 63));
  while (bits == 0) {
    if (++w == runs->stretch_used.size()) return kNoRun;
    bits = runs->stretch_used[w];
  }
  return runs->stretch_first[(w << 6) + static_cast<size_t>(__builtin_ctzll(bits))];
}

// A new, empty run for key, linked into the key order.
uint32_t NewRun(TreeOrder* runs, double key, size_t slot) {
  if (2 * (runs->used + 1) > runs->slots.size()) {
    GrowSlots(runs);
    slot = SlotOf(runs, RunKeyBits(key));
  }
  uint32_t id;
  if (!runs->free_runs.empty()) {
    id = runs->free_runs.back();
    runs->free_runs.pop_back();
  } else {
    runs->runs.push_back(KeyRun{});
    runs->runs.back().entries = nullptr;
    runs->runs.back().capacity = 0;
    id = static_cast<uint32_t>(runs->runs.size() - 1);
  }
  runs->slots[slot] = {RunKeyBits(key), id};
  ++runs->used;

  // The first run of a larger key: in key's stretch, or the next used one.
  size_t s = StretchOf(runs, key);
  uint32_t before = runs->stretch_first[s];
  if (before == kNoRun) {
    before = FirstRunAfter(runs, s);
  } else {
    while (before != kNoRun && runs->runs[before].key < key) before = runs->runs[before].next;
  }
  KeyRun& run = runs->runs[id];
  run.key = key;
  run.live = 0;
  run.head = 0;
  run.size = 0;
  run.next = before;
  run.prev = before != kNoRun ? runs->runs[before].prev : runs->last;
  if (run.prev != kNoRun)
    runs->runs[run.prev].next = id;
  else
    runs->first = id;
  if (before != kNoRun)
    runs->runs[before].prev = id;
  else
    runs->last = id;
  if (runs->stretch_first[s] == kNoRun || runs->stretch_first[s] == before) {
    runs->stretch_first[s] = id;
    MarkStretch(runs, s, true);
  }
  return id;
}

void DeleteRun(TreeOrder* runs, uint32_t id) {
  KeyRun& run = runs->runs[id];
  size_t s = StretchOf(runs, run.key);
  if (runs->stretch_first[s] == id) {
    uint32_t next = run.next;
    bool same = next != kNoRun && StretchOf(runs, runs->runs[next].key) == s;
    runs->stretch_first[s] = same ? next : kNoRun;
    if (!same) MarkStretch(runs, s, false);
  }
  if (run.prev != kNoRun)
    runs->runs[run.prev].next = run.next;
  else
    runs->first = run.next;
  if (run.next != kNoRun)
    runs->runs[run.next].prev = run.prev;
  else
    runs->last = run.prev;
  FreeSlot(runs, SlotOf(runs, RunKeyBits(run.key)));
  runs->free_runs.push_back(id);
}

void SetAlive(TreeOrder* runs, uint64_t seq, bool alive) {
  uint64_t bit = uint64_t(1) << (seq & 63);
  if (alive)
    runs->alive[seq >> 6] |= bit;
  else
    runs->alive[seq >> 6] &= ~bit;
}

// The priority of the triangle with seq in run.
uint64_t PrioIn(const KeyRun& run, uint64_t seq) { return seq == run.oldest ? run.last_prio : seq; }

// The priority of run's first (newest) triangle.
uint64_t FirstPrio(const KeyRun& run) { return run.live == 1 ? run.last_prio : run.newest; }

// Drops the gone entries of run, once they outnumber the living ones.
void Compact(const TreeOrder* runs, KeyRun* run) {
  size_t gone = run->size - run->live;
  if (gone <= run->live + 8) return;
  uint32_t j = 0;
  for (uint32_t i = run->head; i < run->size; ++i)
    if (RunsAlive(runs, run->entries[i].seq)) run->entries[j++] = run->entries[i];
  run->size = j;
  run->head = 0;
}

// Room for one more entry at the back of run.
void Grow(KeyRun* run) {
  if (run->capacity == 0) {
    if (run->size == 0) return;  // the record holds one
    // A second triangle: the first moves into an array.
    auto* array = static_cast<RunEntry*>(std::malloc(2 * sizeof(RunEntry)));
    if (array == nullptr) throw std::bad_alloc();
    array[0].seq = run->oldest;
    array[0].triangle = run->single;
    run->entries = array;
    run->capacity = 2;
    return;
  }
  if (run->size < run->capacity) return;
  if (run->head > 0 && run->head >= run->size / 2) {  // the gone front makes room
    std::memmove(run->entries, run->entries + run->head,
                 (run->size - run->head) * sizeof(RunEntry));
    run->size -= run->head;
    run->head = 0;
    return;
  }
  uint32_t capacity = 2 * run->capacity;
  void* bigger = std::realloc(run->entries, capacity * sizeof(RunEntry));
  if (bigger == nullptr) throw std::bad_alloc();
  run->entries = static_cast<RunEntry*>(bigger);
  run->capacity = capacity;
}

}  // namespace

void FreeTreeOrder(TreeOrder* runs) {
  for (KeyRun& run : runs->runs)
    if (run.capacity != 0) std::free(run.entries);
  std::vector<KeyRun>().swap(runs->runs);
  std::vector<uint32_t>().swap(runs->free_runs);
  std::vector<TreeOrder::Slot>().swap(runs->slots);
  std::vector<uint32_t>().swap(runs->stretch_first);
  std::vector<uint64_t>().swap(runs->stretch_used);
  std::vector<double>().swap(runs->bounds);
  std::vector<uint32_t>().swap(runs->bound_at);
  std::vector<uint64_t>().swap(runs->alive);
  runs->first = runs->last = kNoRun;
  runs->size = runs->used = 0;
}

TreeOrder::~TreeOrder() { FreeTreeOrder(this); }

void InitTreeOrder(TreeOrder* runs, double lo, double hi, size_t expected, double* sample,
                   size_t count) {
  size_t stretches = 1024;
  while (stretches < expected && stretches < (size_t(1) << 26)) stretches *= 2;
  runs->stretch_first.assign(stretches, kNoRun);
  runs->stretch_used.assign(stretches / 64, 0);
  // Clustered points would crowd a few even stretches, and a new key walks
  // the runs of its stretch: the bounds are quantiles of the sample, so
  // that every stretch holds about as many keys.
  size_t parts = std::min<size_t>(4096, stretches);
  runs->per_bound = stretches / parts;
  runs->bounds.assign(parts + 1, lo);
  runs->bounds[parts] = hi > lo ? hi : lo + 1.0;
  std::sort(sample, sample + count);
  for (size_t j = 1; j < parts; ++j) {
    double q = count > 0 ? sample[j * count / parts]
                         : lo + (hi - lo) * static_cast<double>(j) / static_cast<double>(parts);
    runs->bounds[j] = std::min(std::max(q, runs->bounds[j - 1]), runs->bounds[parts]);
  }
  const std::vector<double>& b = runs->bounds;
  size_t cells = 4 * parts;
  runs->cell_scale = static_cast<double>(cells) / (b.back() - b.front());
  runs->bound_at.assign(cells + 1, 0);
  size_t j = 0;
  for (size_t c = 0; c <= cells; ++c) {
    // The first key of cell c, as StretchOf computes cells; never past the
    // last bound but one.
    while (j + 1 < parts && (b[j + 1] - b.front()) * runs->cell_scale <= static_cast<double>(c))
      ++j;
    runs->bound_at[c] = static_cast<uint32_t>(j);
  }
  runs->slots.assign(1024, TreeOrder::Slot{0, kNoRun});
  runs->alive.assign(1024, 0);
}

namespace {

// RunsAdd for everything but an entry appended to a run with room for it:
// a new key, a run of one or none, a full array, the seq bits to grow.
// Kept out of line, so that the common case needs few registers.
__attribute__((noinline)) uint32_t AddSlowly(TreeOrder* runs, Triangle* t, uint64_t seq,
                                             size_t slot) {
  size_t word = static_cast<size_t>(seq >> 6);
  if (word >= runs->alive.size()) runs->alive.resize(std::max(2 * runs->alive.size(), word + 1));
  uint32_t id = runs->slots[slot].run;
  if (id == kNoRun) id = NewRun(runs, t->key, slot);
  KeyRun& run = runs->runs[id];
  Grow(&run);
  if (run.capacity == 0) {
    run.single = t;
    run.size = 1;
  } else {
    RunEntry& e = run.entries[run.size++];
    e.seq = seq;
    e.triangle = t;
  }
  run.newest = seq;
  if (run.live++ == 0) run.last_prio = run.oldest = seq;
  SetAlive(runs, seq, true);
  ++runs->size;
  return id;
}

}  // namespace

uint32_t RunsAdd(TreeOrder* runs, Triangle* t, uint64_t seq) {
  uint64_t bits = RunKeyBits(t->key);
  return RunsAddAt(runs, t, seq, bits, RunSlotHome(runs, bits));
}

uint32_t RunsAddAt(TreeOrder* runs, Triangle* t, uint64_t seq, uint64_t bits, size_t home) {
  const TreeOrder::Slot* slots = runs->slots.data();
  size_t mask = runs->slots.size() - 1;
  size_t slot = home;
  while (slots[slot].run != kNoRun && slots[slot].bits != bits) slot = (slot + 1) & mask;
  uint32_t id = slots[slot].run;
  size_t word = static_cast<size_t>(seq >> 6);
  if (id == kNoRun || word >= runs->alive.size()) return AddSlowly(runs, t, seq, slot);
  KeyRun& run = runs->runs[id];
  if (run.size >= run.capacity || run.live == 0) return AddSlowly(runs, t, seq, slot);
  RunEntry& e = run.entries[run.size++];
  e.seq = seq;
  e.triangle = t;
  run.newest = seq;
  ++run.live;
  runs->alive[word] |= uint64_t(1) << (seq & 63);
  ++runs->size;
  return id;
}

namespace {

// RunsRemove once the run's oldest triangle or its last goes.
// own is the priority the triangle held.
__attribute__((noinline)) void RemoveEnd(TreeOrder* runs, uint32_t id, uint64_t own) {
  KeyRun& run = runs->runs[id];
  if (run.live == 0) {
    // Alone: its neighbours are the last of the previous run and the first
    // of the next.
    if (run.prev != kNoRun && run.next != kNoRun) {
      KeyRun& before = runs->runs[run.prev];
      if (before.last_prio > own && FirstPrio(runs->runs[run.next]) > own) before.last_prio = own;
    }
    DeleteRun(runs, id);
    return;
  }
  // Last of the run: the newer one before it has a larger priority, so two
  // children when the next run's first does too; it then takes over.
  bool handed = run.next != kNoRun && FirstPrio(runs->runs[run.next]) > own;
  while (!RunsAlive(runs, run.entries[run.head].seq)) ++run.head;
  run.oldest = run.entries[run.head].seq;
  run.last_prio = handed ? own : run.oldest;
  Compact(runs, &run);
}

__attribute__((noinline)) void CompactAfterRemove(const TreeOrder* runs, KeyRun* run) {
  Compact(runs, run);
}

}  // namespace

void RunsRemove(TreeOrder* runs, uint32_t id, uint64_t seq) {
  KeyRun& run = runs->runs[id];
  runs->alive[seq >> 6] &= ~(uint64_t(1) << (seq & 63));
  --runs->size;
  --run.live;
  if (run.live == 0 || seq == run.oldest) {
    RemoveEnd(runs, id, PrioIn(run, seq));
    return;
  }
  if (seq == run.newest) {
    while (!RunsAlive(runs, run.entries[run.size - 1].seq)) --run.size;
    run.newest = run.entries[run.size - 1].seq;
  }
  if (run.size - run.live > run.live + 8) CompactAfterRemove(runs, &run);
}

const Triangle* RunsFirstReached(const TreeOrder* runs, const Triangle* a, uint64_t seqa,
                                 const Triangle* b, uint64_t seqb, double x) {
  // a before b in the in-order.
  if (b->key < a->key || (b->key == a->key && seqb > seqa)) {
    std::swap(a, b);
    std::swap(seqa, seqb);
  }
  uint32_t ra = RunOf(runs, a->key), rb = RunOf(runs, b->key);
  // Within a run the priorities fall: b lies above a.
  if (ra == rb) return b;
  // Their lowest common ancestor holds the smallest priority from a to b:
  // a, the last of a's run, the last of every run between, or b (the
  // triangles of b's run before b have larger priorities than b).
  const KeyRun& run_a = runs->runs[ra];
  uint64_t pa = PrioIn(run_a, seqa), pb = PrioIn(runs->runs[rb], seqb);
  uint64_t best = std::min(pa, pb);
  double above = 0;  // the key of the ancestor, when it is neither
  bool between = false;
  if (seqa != run_a.oldest && run_a.last_prio < best) {
    best = run_a.last_prio;
    above = run_a.key;
    between = true;
  }
  for (uint32_t r = run_a.next; r != rb; r = runs->runs[r].next)
    if (runs->runs[r].last_prio < best) {
      best = runs->runs[r].last_prio;
      above = runs->runs[r].key;
      between = true;
    }
  if (!between) return pa < pb ? a : b;
  return x > above ? b : a;
}

Triangle* RunsAny(const TreeOrder* runs) {
  if (runs->first == kNoRun) return nullptr;
  const KeyRun& run = runs->runs[runs->first];
  return run.capacity == 0 ? run.single : run.entries[run.size - 1].triangle;
}
