#include "maze/shape_cells.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

// The cell across the edge (a, b) of t that is still a cell, found in a's
// list as the one other triangle with b for a vertex; -1 for none.
int32_t CellAcross(const Triangle* t, const Point* a, const Point* b) {
  for (const TriangleRef* r = a->triangles; r != nullptr; r = r->next) {
    const Triangle* n = r->triangle;
    if (n == t || n->serial < 0) continue;
    if (n->vertex[0] == b || n->vertex[1] == b || n->vertex[2] == b) return n->serial;
  }
  return -1;
}

int32_t Root(std::vector<int32_t>& parent, int32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

int KeepShapeCells(TriangleTree* tree, const OutlineIndex& outline, size_t* left_out,
                   size_t* pieces) {
  *left_out = 0;
  *pieces = 0;
  try {
    std::vector<Triangle*> all = TrianglesInOrder(*tree);
    // Inside triangles get their number among the cells as serial, the
    // others -1 (the maze stage sets every serial anew).
    std::vector<Triangle*> cells;
    for (Triangle* t : all) {
      double cx = (t->vertex[0]->x + t->vertex[1]->x + t->vertex[2]->x) / 3.0;
      double cy = (t->vertex[0]->y + t->vertex[1]->y + t->vertex[2]->y) / 3.0;
      if (InsideOutline(outline, cx, cy)) {
        t->serial = static_cast<int32_t>(cells.size());
        cells.push_back(t);
      } else {
        t->serial = -1;
      }
    }
    std::vector<int32_t> parent(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) parent[i] = static_cast<int32_t>(i);
    for (size_t i = 0; i < cells.size(); ++i) {
      const Triangle* t = cells[i];
      for (int k = 0; k < 3; ++k) {
        int32_t j = CellAcross(t, t->vertex[EdgeTable.first[k]], t->vertex[EdgeTable.second[k]]);
        if (j < 0) continue;
        int32_t a = Root(parent, static_cast<int32_t>(i)), b = Root(parent, j);
        if (a != b) parent[a < b ? b : a] = a < b ? a : b;  // the earlier cell is the root
      }
    }
    // The largest group; of equal ones, the one with the earliest cell.
    std::vector<uint32_t> size(cells.size(), 0);
    int32_t best = -1;
    for (size_t i = 0; i < cells.size(); ++i) ++size[Root(parent, static_cast<int32_t>(i))];
    for (size_t i = 0; i < cells.size(); ++i) {
      if (parent[i] != static_cast<int32_t>(i)) continue;
      if (best < 0 || size[i] > size[best]) best = static_cast<int32_t>(i);
      ++*pieces;
    }
    if (*pieces > 0) --*pieces;
    for (Triangle* t : all) t->flags &= ~FLAG_MARK;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (Root(parent, static_cast<int32_t>(i)) == best)
        cells[i]->flags |= FLAG_MARK;
      else
        ++*left_out;
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return KeepMarkedTriangles(tree);
}
