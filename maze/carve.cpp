#include "maze/carve.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "core/random.h"

namespace {

// Union-find over the triangles' serial fields: array[i].serial is i's
// parent. The carving asks only whether two cells are already connected, so
// path halving inside a sweep changes nothing it can see while keeping the
// chains short on large meshes.
size_t Find(Triangle** array, size_t i) {
  while (static_cast<size_t>(array[i]->serial) != i) {
    size_t parent = static_cast<size_t>(array[i]->serial);
    array[i]->serial = array[parent]->serial;
    i = parent;
  }
  return i;
}

bool HasNeighbor(const Triangle* t) {
  return t->neighbor[0] != nullptr || t->neighbor[1] != nullptr || t->neighbor[2] != nullptr;
}

// Counts the groups of triangles that neighbour links join, taking a link as
// joining both ends (in overlapping meshes a link can run one way only, and
// carving merges along it all the same). Carving cannot finish when there
// is more than one group.
size_t CountGroups(Triangle** array, size_t n) {
  std::vector<size_t> parent(n);
  for (size_t i = 0; i < n; ++i) parent[i] = i;
  auto root = [&parent](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  size_t groups = n;
  for (size_t i = 0; i < n; ++i) {
    for (const Triangle* nb : array[i]->neighbor) {
      if (nb == nullptr) continue;
      size_t a = root(i), b = root(static_cast<size_t>(nb->serial));
      if (a != b) {
        parent[a] = b;
        --groups;
      }
    }
  }
  return groups;
}

int Carve(Triangle** array, size_t n) {
  // The union-find indices are 32-bit, as the serial field is.
  if (n > static_cast<size_t>(INT32_MAX)) return 1;
  for (size_t i = 0; i < n; ++i) array[i]->serial = static_cast<int32_t>(i);

  bool detached = false;
  for (size_t i = 0; i < n && !detached; ++i) detached = !HasNeighbor(array[i]);
  if (!detached) {
    size_t groups = CountGroups(array, n);
    if (groups > 1) {
      std::fprintf(stderr, "Maze cells fall into %zu separate groups\n", groups);
      return 1;
    }
  }

  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  for (;;) {
    for (size_t s = 0; s < 4 * n; ++s) {
      size_t a = static_cast<size_t>(NextRandom()) % n;
      size_t b = static_cast<size_t>(NextRandom()) % n;
      while (b == a) b = static_cast<size_t>(NextRandom()) % n;
      size_t swap = order[a];
      order[a] = order[b];
      order[b] = swap;
    }

    for (size_t j = 0; j < n; ++j) {
      Triangle* t = array[order[j]];
      if (!HasNeighbor(t)) {
        std::fprintf(stderr, "Detached triangle (%g, %g), (%g, %g), (%g, %g)\n", t->vertex[0]->x,
                     t->vertex[0]->y, t->vertex[1]->x, t->vertex[1]->y, t->vertex[2]->x,
                     t->vertex[2]->y);
        return 1;
      }
      for (int attempt = 0; attempt < 3; ++attempt) {
        int k = NextRandom() % 3;
        while (t->neighbor[k] == nullptr) k = NextRandom() % 3;
        Triangle* nb = t->neighbor[k];
        size_t root_t = Find(array, order[j]);
        size_t root_n = Find(array, static_cast<size_t>(nb->serial));
        if (root_t == root_n) continue;
        array[root_t]->serial = static_cast<int32_t>(root_n);
        t->flags |= kOpenFlag[k];
        for (int m = 0; m < 3; ++m)
          if (nb->neighbor[m] == t) {
            nb->flags |= kOpenFlag[m];
            break;
          }
        break;
      }
    }

    for (size_t i = 0; i < n; ++i) array[i]->serial = static_cast<int32_t>(Find(array, i));
    bool joined = true;
    for (size_t i = 1; i < n && joined; ++i) joined = array[i]->serial == array[0]->serial;
    if (joined) return 0;
  }
}

}  // namespace

int CarvePassages(Triangle** array, size_t n) {
  try {
    return Carve(array, n);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
