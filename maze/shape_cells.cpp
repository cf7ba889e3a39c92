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

namespace {

// The triangles' serials and marks as they were, put back on the way out.
class Borrowed {
 public:
  explicit Borrowed(const std::vector<Triangle*>& all) : all_(all) {
    saved_.reserve(all.size());
    for (const Triangle* t : all) saved_.push_back({t->serial, t->flags & FLAG_MARK});
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  ~Borrowed() { PutBack(); }

  void PutBack() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      Triangle* t = all_[i];
      t->serial = saved_[i].serial;
      t->flags = (t->flags & ~FLAG_MARK) | saved_[i].mark;
    }
  }
  // Nothing to put back: the triangles are freed or as KeepMarkedTriangles
  // leaves them.
  void Forget() { saved_.clear(); }
  // The marks of the triangles to keep stay set, for KeepMarkedTriangles.
  void PutBackSerials() {
    for (size_t i = 0; i < saved_.size(); ++i) all_[i]->serial = saved_[i].serial;
  }

 private:
  struct Saved {
    int32_t serial;
    uint32_t mark;
  };
  const std::vector<Triangle*>& all_;
  std::vector<Saved> saved_;
};

}  // namespace

int KeepShapeCells(TriangleTree* tree, const OutlineIndex& outline, size_t* left_out,
                   size_t* pieces) {
  *left_out = 0;
  *pieces = 0;
  try {
    std::vector<Triangle*> all = TrianglesInOrder(*tree);
    Borrowed borrowed(all);
    // Inside triangles get their number among the cells as serial, the
    // others -1.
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
    borrowed.PutBackSerials();
    // Frees the triangles left out and clears the marks of the others, or
    // changes nothing.
    if (KeepMarkedTriangles(tree) != 0) return 1;  // borrowed puts the marks back
    borrowed.Forget();
  } catch (const std::bad_alloc&) {
    *left_out = 0;
    *pieces = 0;
    return 1;
  }
  return 0;
}
