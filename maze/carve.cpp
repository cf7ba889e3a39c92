#include "maze/carve.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "core/random.h"

namespace {

// The carving works on compact index arrays rather than on the triangle
// records, which lie scattered in memory: neighbour indices (-1 for none)
// and the union-find parents. Only the passages are written to the records
// as they open; each triangle's serial gets its final root at the end.
struct Carving {
  Triangle** array;
  size_t n;
  std::vector<int32_t> neighbors;  // 3 per triangle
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
size_t CountGroups(const Carving& c) {
  std::vector<int32_t> parent(c.n);
  for (size_t i = 0; i < c.n; ++i) parent[i] = static_cast<int32_t>(i);
  size_t groups = c.n;
  for (size_t i = 0; i < 3 * c.n; ++i) {
    if (c.neighbors[i] < 0) continue;
    int32_t a = Find(parent, static_cast<int32_t>(i / 3));
    int32_t b = Find(parent, c.neighbors[i]);
    if (a != b) {
      parent[a] = b;
      --groups;
    }
  }
  return groups;
}

void ReportDetached(const Triangle* t) {
  std::fprintf(stderr, "Detached triangle (%g, %g), (%g, %g), (%g, %g)\n", t->vertex[0]->x,
               t->vertex[0]->y, t->vertex[1]->x, t->vertex[1]->y, t->vertex[2]->x,
               t->vertex[2]->y);
}

int Carve(Triangle** array, size_t n) {
  // Indices are 32-bit, as the serial field is.
  if (n > static_cast<size_t>(INT32_MAX)) return 1;
  Carving c{array, n, std::vector<int32_t>(3 * n), std::vector<int32_t>(n)};
  for (size_t i = 0; i < n; ++i) {
    array[i]->serial = static_cast<int32_t>(i);
    c.parent[i] = static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      const Triangle* nb = array[i]->neighbor[k];
      c.neighbors[3 * i + k] = nb != nullptr ? nb->serial : -1;
    }

  bool detached = false;
  for (size_t i = 0; i < n && !detached; ++i) detached = !HasNeighbor(c, i);
  if (!detached) {
    size_t groups = CountGroups(c);
    if (groups > 1) {
      std::fprintf(stderr, "Maze cells fall into %zu separate groups\n", groups);
      return 1;
    }
  }

  std::vector<int32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(i);
  size_t components = n;
  int result = 0;
  while (components > 1) {
    for (size_t s = 0; s < 4 * n; ++s) {
      size_t a = static_cast<size_t>(NextRandom()) % n;
      size_t b = static_cast<size_t>(NextRandom()) % n;
      while (b == a) b = static_cast<size_t>(NextRandom()) % n;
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
      for (int attempt = 0; attempt < 3; ++attempt) {
        int k = NextRandom() % 3;
        while (nb[k] < 0) k = NextRandom() % 3;
        int32_t ni = nb[k];
        int32_t root_t = Find(c.parent, ti);
        int32_t root_n = Find(c.parent, ni);
        if (root_t == root_n) continue;
        c.parent[root_t] = root_n;  // T's root hangs under N's root
        --components;
        array[ti]->flags |= kOpenFlag[k];
        const int32_t* back = &c.neighbors[3 * static_cast<size_t>(ni)];
        for (int m = 0; m < 3; ++m)
          if (back[m] == ti) {
            array[ni]->flags |= kOpenFlag[m];
            break;
          }
        break;
      }
    }
    if (result != 0) break;
  }
  for (size_t i = 0; i < n; ++i) array[i]->serial = Find(c.parent, static_cast<int32_t>(i));
  return result;
}

}  // namespace

int CarvePassages(Triangle** array, size_t n) {
  try {
    return Carve(array, n);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
