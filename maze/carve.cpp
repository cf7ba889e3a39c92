#include "maze/carve.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/random.h"

namespace {

// The carving works on compact index arrays rather than on the triangle
// records, which lie scattered in memory: the caller's neighbour indices
// (-1 for none), the union-find parents and the open bits.
struct Carving {
  Triangle** array;
  size_t n;
  const int32_t* neighbors;  // 3 per triangle
  uint8_t* open;             // FLAG_OPEN bits per triangle
  std::vector<int32_t> parent;
};

// The root of i's component. Path halving changes only the shape of the
// forest, never which cells are connected, and connectivity is all the
// carving asks about; it keeps the chains short on large meshes.
int32_t Find(std::vector<int32_t>& parent, int32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

bool HasNeighbor(const Carving& c, size_t i) {
  const int32_t* nb = &c.neighbors[3 * i];
  return nb[0] >= 0 || nb[1] >= 0 || nb[2] >= 0;
}

// Counts the groups of triangles that neighbour links join, taking a link as
// joining both ends (in overlapping meshes a link can run one way only, and
// carving merges along it all the same). Carving cannot finish when there
// is more than one group.
size_t CountGroups(Carving& c) {
  std::vector<int32_t>& parent = c.parent;  // all singletons here, and again after
  size_t groups = c.n;
  for (size_t i = 0; i < 3 * c.n; ++i) {
    int32_t j = c.neighbors[i];
    if (j < 0) continue;
    // A link back from a later cell joins the two when that cell's turn comes.
    int32_t self = static_cast<int32_t>(i / 3);
    const int32_t* back = &c.neighbors[3 * static_cast<size_t>(j)];
    if (j > self && (back[0] == self || back[1] == self || back[2] == self)) continue;
    int32_t a = Find(parent, self);
    int32_t b = Find(parent, j);
    if (a != b) {
      parent[a] = b;
      --groups;
    }
  }
  for (size_t i = 0; i < c.n; ++i) parent[i] = static_cast<int32_t>(i);
  return groups;
}

void ReportDetached(const Triangle* t) {
  std::fprintf(MessageStream(), "Detached triangle (%g, %g), (%g, %g), (%g, %g)\n", t->vertex[0]->x,
               t->vertex[0]->y, t->vertex[1]->x, t->vertex[1]->y, t->vertex[2]->x, t->vertex[2]->y);
}

// A random position below n. The source gives at most 32767, so on all but
// the smallest meshes the remainder is the value itself and the division,
// which would dominate the shuffle, is skipped.
size_t RandomBelow(Random* random, size_t n) {
  size_t r = static_cast<size_t>(NextRandom(random));
  return r < n ? r : r % n;
}

int Carve(Triangle** array, size_t n, const int32_t* neighbors, uint8_t* open, int32_t* root,
          Random* random) {
  // Indices are 32-bit, as the serial field is.
  if (n > static_cast<size_t>(INT32_MAX)) return 1;
  Carving c{array, n, neighbors, open, std::vector<int32_t>(n)};
  for (size_t i = 0; i < n; ++i) c.parent[i] = static_cast<int32_t>(i);

  bool detached = false;
  for (size_t i = 0; i < n && !detached; ++i) detached = !HasNeighbor(c, i);
  if (!detached) {
    size_t groups = CountGroups(c);
    if (groups > 1) {
      std::fprintf(MessageStream(), "Maze cells fall into %zu separate groups\n", groups);
      return 1;
    }
  }

  std::vector<int32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(i);
  size_t components = n;
  int result = 0;
  while (components > 1) {
    for (size_t s = 0; s < 4 * n; ++s) {
      size_t a = RandomBelow(random, n);
      size_t b = RandomBelow(random, n);
      while (b == a) b = RandomBelow(random, n);
      std::swap(order[a], order[b]);
    }

    for (size_t j = 0; j < n; ++j) {
      int32_t ti = order[j];
      if (!HasNeighbor(c, static_cast<size_t>(ti))) {
        ReportDetached(array[ti]);
        result = 1;
        break;
      }
      const int32_t* nb = &c.neighbors[3 * static_cast<size_t>(ti)];
      // Only a merge moves a root, and a merge ends the attempts.
      int32_t root_t = Find(c.parent, ti);
      for (int attempt = 0; attempt < 3; ++attempt) {
        int k = NextRandom(random) % 3;
        while (nb[k] < 0) k = NextRandom(random) % 3;
        int32_t ni = nb[k];
        int32_t root_n = Find(c.parent, ni);
        if (root_t == root_n) continue;
        c.parent[root_t] = root_n;  // T's root hangs under N's root
        --components;
        open[ti] |= kOpenFlag[k];
        // The first of N's edges that leads back opens too: of the bits
        // kOpenFlag[m] for the edges m that do, the lowest.
        const int32_t* back = &c.neighbors[3 * static_cast<size_t>(ni)];
        unsigned leading_back = (back[0] == ti ? kOpenFlag[0] : 0u) |
                                (back[1] == ti ? kOpenFlag[1] : 0u) |
                                (back[2] == ti ? kOpenFlag[2] : 0u);
        open[ni] |= static_cast<uint8_t>(leading_back & (0u - leading_back));
        break;
      }
    }
    if (result != 0) break;
  }
  if (result == 0) {
    *root = Find(c.parent, 0);
    return 0;
  }
  for (size_t i = 0; i < n; ++i) {
    Triangle* t = array[i];
    t->flags |= open[i];
    t->serial = Find(c.parent, static_cast<int32_t>(i));
  }
  return result;
}

}  // namespace

int CarvePassages(Triangle** array, size_t n, const int32_t* neighbors, uint8_t* open,
                  int32_t* root, Random* random) {
  try {
    return Carve(array, n, neighbors, open, root, random);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
