/*
 * Records parent links breadth-first from a root cell, then reads routes off them by climbing from
 * the target, so SearchRoutes must fill a tree before RouteTo can use it.
 */
#include "viewer/route_tree.h"

void SearchRoutes(const std::vector<Triangle*>& cells, size_t root, RouteTree* tree) {
  tree->parent.assign(cells.size(), kUnreached);
  // Each cell's serial holds its position during the search, so a neighbour's
  // position is read from the record the search touches anyway; the serials
  // are put back afterwards.
  std::vector<int32_t> saved(cells.size());
  for (size_t p = 0; p < cells.size(); ++p) {
    saved[p] = cells[p]->serial;
    cells[p]->serial = static_cast<int32_t>(p);
  }
  auto restore = [&] {
    for (size_t p = 0; p < cells.size(); ++p) cells[p]->serial = saved[p];
  };
  try {
    std::vector<uint32_t> queue{static_cast<uint32_t>(root)};
    tree->parent[root] = kRoot;
    // Indexed because push_back may reallocate the queue while it is being scanned.
    for (size_t i = 0; i < queue.size(); ++i) {
      const Triangle* t = cells[queue[i]];
      for (int k = 0; k < 3; ++k) {
        if (!(t->flags & kOpenFlag[k]) || t->neighbor[k] == nullptr) continue;
        const Triangle* n = t->neighbor[k];
        size_t next = static_cast<uint32_t>(n->serial);
        // An unlisted neighbour still has its own serial, which may look like a valid position, so
        // the pointer is compared too; a negative serial wraps to 2^31 or more and fails the range
        // check.
        if (next >= cells.size() || cells[next] != n || tree->parent[next] != kUnreached) continue;
        tree->parent[next] = static_cast<int32_t>(queue[i]);
        queue.push_back(static_cast<uint32_t>(next));
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void RouteTo(const RouteTree& tree, size_t target, std::vector<uint32_t>* route) {
  if (target >= tree.parent.size() || tree.parent[target] == kUnreached) return;
  // With parents {-1, 0, 1}, target 2 appends 2, 1, 0.
  for (int32_t p = static_cast<int32_t>(target); p != kRoot; p = tree.parent[p])
    route->push_back(static_cast<uint32_t>(p));
}
