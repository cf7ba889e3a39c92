#include "maze/carve_styles.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "maze/carve.h"

namespace {

// A position below n from the source, which gives 15 bits a draw: one draw
// for small n, two or three for larger ones.
uint32_t Below(Random* random, size_t n) {
  if (n <= 32768) return static_cast<uint32_t>(NextRandom(random)) % static_cast<uint32_t>(n);
  uint64_t v = static_cast<uint64_t>(NextRandom(random)) << 15 | NextRandom(random);
  if (n > (size_t{1} << 30)) v = v << 15 | NextRandom(random);
  return static_cast<uint32_t>(v % n);
}

// Each cell's neighbours, both ways: the cells its own links lead to, then
// the cells whose links lead to it without a link back (only overlapping
// meshes have those), so that growth can cross every link carving could.
struct Adjacency {
  std::vector<uint32_t> start;  // cell i's neighbours: cells[start[i] .. start[i + 1])
  std::vector<int32_t> cells;
};

bool LinksTo(const int32_t* neighbors, int32_t from, int32_t to) {
  const int32_t* nb = &neighbors[3 * static_cast<size_t>(from)];
  return nb[0] == to || nb[1] == to || nb[2] == to;
}

// May throw bad_alloc.
void BuildAdjacency(size_t n, const int32_t* neighbors, Adjacency* a) {
  std::vector<uint32_t> count(n + 1, 0);
  for (size_t pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k) {
        int32_t j = neighbors[3 * i + k];
        if (j < 0) continue;
        bool one_way = !LinksTo(neighbors, j, static_cast<int32_t>(i));
        if (pass == 0) {
          ++count[i];
          if (one_way) ++count[j];
        } else {
          a->cells[count[i]++] = j;
          if (one_way) a->cells[count[j]++] = static_cast<int32_t>(i);
        }
      }
    }
    if (pass == 0) {
      a->start.assign(n + 1, 0);
      for (size_t i = 0; i < n; ++i) a->start[i + 1] = a->start[i] + count[i];
      a->cells.resize(a->start[n]);
      for (size_t i = 0; i < n; ++i) count[i] = a->start[i];
    }
  }
}

// Opens the passage between cells i and j: on each side the first edge that
// leads to the other, where there is one.
void Open(const int32_t* neighbors, uint8_t* open, int32_t i, int32_t j) {
  for (int side = 0; side < 2; ++side) {
    const int32_t* nb = &neighbors[3 * static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k)
      if (nb[k] == j) {
        open[i] |= kOpenFlag[k];
        break;
      }
    std::swap(i, j);
  }
}

// Depth-first growth with an explicit stack: from the cell on top, on to a
// random neighbour not yet reached, or back when there is none.
void Backtrack(size_t n, const Adjacency& a, const int32_t* neighbors, uint8_t* open, int32_t first,
               Random* random) {
  std::vector<uint8_t> reached(n, 0);
  std::vector<int32_t> stack{first};
  std::vector<int32_t> choice;
  reached[first] = 1;
  while (!stack.empty()) {
    int32_t c = stack.back();
    choice.clear();
    for (uint32_t e = a.start[c]; e < a.start[c + 1]; ++e)
      if (!reached[a.cells[e]]) choice.push_back(a.cells[e]);
    if (choice.empty()) {
      stack.pop_back();
      continue;
    }
    int32_t next = choice[Below(random, choice.size())];
    Open(neighbors, open, c, next);
    reached[next] = 1;
    stack.push_back(next);
  }
}

// Growth from the frontier: a random cell beside the maze joins it through
// a random one of its neighbours in the maze.
void Prim(size_t n, const Adjacency& a, const int32_t* neighbors, uint8_t* open, int32_t first,
          Random* random) {
  enum : uint8_t { kOutside, kFrontier, kInside };
  std::vector<uint8_t> state(n, kOutside);
  std::vector<int32_t> frontier, inside;
  auto join = [&](int32_t c) {
    state[c] = kInside;
    for (uint32_t e = a.start[c]; e < a.start[c + 1]; ++e) {
      int32_t m = a.cells[e];
      if (state[m] != kOutside) continue;
      state[m] = kFrontier;
      frontier.push_back(m);
    }
  };
  join(first);
  while (!frontier.empty()) {
    size_t pick = Below(random, frontier.size());
    int32_t c = frontier[pick];
    frontier[pick] = frontier.back();
    frontier.pop_back();
    inside.clear();
    for (uint32_t e = a.start[c]; e < a.start[c + 1]; ++e)
      if (state[a.cells[e]] == kInside) inside.push_back(a.cells[e]);
    Open(neighbors, open, c, inside[Below(random, inside.size())]);
    join(c);
  }
}

// Wilson's algorithm: from each cell not yet in the tree, in array order, a
// random walk until it meets the tree; the walk with its loops erased (each
// cell remembers only its last exit) joins the tree. The tree is uniformly
// random among all spanning trees whatever the order and the root.
//
// The walks take about n log n steps in all on a mesh that spreads in two
// directions, but on a long thin strip about n^2: past this many steps
// (about ten seconds; a mesh of a million cells in two directions takes a
// hundredth of them) the carving gives up rather than seem to hang.
double MostWalkSteps(size_t n) {
  double bound = 64 * static_cast<double>(n) * std::log2(static_cast<double>(n) + 1);
  return bound > 1e9 ? bound : 1e9;
}

// Returns 0, or 1 after a message when the walks took too many steps.
int Wilson(size_t n, const Adjacency& a, const int32_t* neighbors, uint8_t* open, int32_t root,
           Random* random) {
  std::vector<uint8_t> in_tree(n, 0);
  std::vector<int32_t> exit(n, -1);
  in_tree[root] = 1;
  double steps = 0, most = MostWalkSteps(n);
  for (size_t i = 0; i < n; ++i) {
    int32_t c = static_cast<int32_t>(i);
    while (!in_tree[c]) {
      uint32_t degree = a.start[c + 1] - a.start[c];
      exit[c] = a.cells[a.start[c] + Below(random, degree)];
      c = exit[c];
      if (++steps > most) {
        // The cells may be as well shaped as any: what slows the walks is a
        // mesh that runs far in one direction only.
        std::fprintf(MessageStream(),
                     "The uniform carving gave up: its random walks take too long on a strip of "
                     "cells this long and narrow\n");
        return 1;
      }
    }
    for (c = static_cast<int32_t>(i); !in_tree[c]; c = exit[c]) {
      Open(neighbors, open, c, exit[c]);
      in_tree[c] = 1;
    }
  }
  return 0;
}

}  // namespace

int PassageCount(size_t i, const int32_t* neighbors, const uint8_t* open) {
  int count = 0;
  for (int k = 0; k < 3; ++k)
    if ((open[i] & kOpenFlag[k]) && neighbors[3 * i + k] >= 0) ++count;
  return count;
}

int CarveGrown(Triangle** array, size_t n, const int32_t* neighbors, uint8_t* open,
               CarveStyle style, int32_t* root, Random* random) {
  try {
    // Indices are 32-bit, as the serial field is.
    if (n > static_cast<size_t>(INT32_MAX)) return 1;
    if (CheckSpannable(array, n, neighbors) != 0) return 1;
    Adjacency a;
    BuildAdjacency(n, neighbors, &a);
    int32_t first = static_cast<int32_t>(Below(random, n));
    switch (style) {
      case CarveStyle::kBacktrack:
        Backtrack(n, a, neighbors, open, first, random);
        break;
      case CarveStyle::kPrim:
        Prim(n, a, neighbors, open, first, random);
        break;
      case CarveStyle::kWilson:
        if (Wilson(n, a, neighbors, open, first, random) != 0) {
          for (size_t i = 0; i < n; ++i) open[i] = 0;
          return 1;
        }
        break;
      case CarveStyle::kSweep:
        return 1;
    }
    *root = first;
    return 0;
  } catch (const std::bad_alloc&) {
    for (size_t i = 0; i < n; ++i) open[i] = 0;
    return 1;
  }
}

int Braid(size_t n, const int32_t* neighbors, uint8_t* open, double fraction, Random* random) {
  std::vector<int32_t> dead;
  try {
    for (size_t i = 0; i < n; ++i)
      if (PassageCount(i, neighbors, open) == 1) dead.push_back(static_cast<int32_t>(i));
  } catch (const std::bad_alloc&) {
    return 1;
  }
  long long goal = std::llround(fraction * static_cast<double>(dead.size()));
  // Fisher-Yates, from the last place down.
  for (size_t i = dead.size(); i > 1; --i) std::swap(dead[i - 1], dead[Below(random, i)]);
  long long removed = 0;
  for (int32_t c : dead) {
    if (removed >= goal) break;
    size_t i = static_cast<size_t>(c);
    if (PassageCount(i, neighbors, open) != 1) continue;  // opened into by an earlier one
    int towards_dead[3], towards_other[3];
    int dead_count = 0, other_count = 0;
    for (int k = 0; k < 3; ++k) {
      int32_t j = neighbors[3 * i + k];
      if (j < 0 || (open[i] & kOpenFlag[k])) continue;
      if (PassageCount(static_cast<size_t>(j), neighbors, open) == 1)
        towards_dead[dead_count++] = k;
      else
        towards_other[other_count++] = k;
    }
    if (dead_count + other_count == 0) continue;
    bool to_dead = dead_count > 0 && (goal - removed >= 2 || other_count == 0);
    int k = to_dead ? towards_dead[Below(random, dead_count)]
                    : towards_other[Below(random, other_count)];
    Open(neighbors, open, c, neighbors[3 * i + k]);
    removed += to_dead ? 2 : 1;
  }
  return 0;
}
