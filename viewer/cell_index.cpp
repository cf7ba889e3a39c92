#include "viewer/cell_index.h"

#include <algorithm>
#include <cmath>

namespace {

// About this many cells per grid square: few enough that a query tests few
// triangles, many enough that the lists stay short.
constexpr double kCellsPerSquare = 8.0;
constexpr int kMaxSide = 4096;

Box BoundingBox(const Triangle* t) {
  const Point* a = t->vertex[0];
  const Point* b = t->vertex[1];
  const Point* c = t->vertex[2];
  return {std::min({a->x, b->x, c->x}), std::min({a->y, b->y, c->y}), std::max({a->x, b->x, c->x}),
          std::max({a->y, b->y, c->y})};
}

// The grid column (or row) holding coordinate v, clamped into the grid; a
// value that is not a number lands in square 0.
int Square(double v, double origin, double step, int count) {
  double s = std::floor((v - origin) / step);
  if (!(s > 0.0)) return 0;
  if (s >= count - 1) return count - 1;
  return static_cast<int>(s);
}

struct SquareRange {
  int c0, c1, r0, r1;
};

SquareRange Covered(const CellIndex& index, const Box& box) {
  return {Square(box.minx, index.x0, index.step_x, index.columns),
          Square(box.maxx, index.x0, index.step_x, index.columns),
          Square(box.miny, index.y0, index.step_y, index.rows),
          Square(box.maxy, index.y0, index.step_y, index.rows)};
}

// The grid's side length for `count` squares over an extent, at least one.
int Side(double count) {
  if (!(count >= 1.0)) return 1;
  if (count >= kMaxSide) return kMaxSide;
  return static_cast<int>(std::ceil(count));
}

}  // namespace

void BuildCellIndex(const std::vector<Triangle*>& cells, CellIndex* index) {
  *index = CellIndex();
  if (cells.empty()) return;
  Box all = BoundingBox(cells[0]);
  for (const Triangle* t : cells) {
    Box b = BoundingBox(t);
    all = {std::min(all.minx, b.minx), std::min(all.miny, b.miny), std::max(all.maxx, b.maxx),
           std::max(all.maxy, b.maxy)};
  }
  double width = all.maxx - all.minx, height = all.maxy - all.miny;
  double squares = static_cast<double>(cells.size()) / kCellsPerSquare;
  double side = std::sqrt(width * height / squares);
  index->columns = std::isfinite(side) && side > 0.0 ? Side(width / side) : 1;
  index->rows = std::isfinite(side) && side > 0.0 ? Side(height / side) : 1;
  index->x0 = all.minx;
  index->y0 = all.miny;
  index->step_x = width > 0.0 && std::isfinite(width) ? width / index->columns : 1.0;
  index->step_y = height > 0.0 && std::isfinite(height) ? height / index->rows : 1.0;

  // Counting sort: count each square's cells, turn the counts into run
  // starts, then fill the runs in cell order so every run is ascending.
  size_t squares_total = static_cast<size_t>(index->columns) * index->rows;
  index->first.assign(squares_total + 1, 0);
  std::vector<SquareRange> ranges(cells.size());
  for (size_t p = 0; p < cells.size(); ++p) {
    SquareRange r = ranges[p] = Covered(*index, BoundingBox(cells[p]));
    for (int row = r.r0; row <= r.r1; ++row)
      for (int c = r.c0; c <= r.c1; ++c)
        ++index->first[static_cast<size_t>(row) * index->columns + c + 1];
  }
  for (size_t s = 0; s < squares_total; ++s) index->first[s + 1] += index->first[s];
  index->entries.resize(index->first[squares_total]);
  std::vector<uint32_t> fill(index->first.begin(), index->first.end() - 1);
  for (size_t p = 0; p < cells.size(); ++p) {
    const SquareRange& r = ranges[p];
    for (int row = r.r0; row <= r.r1; ++row)
      for (int c = r.c0; c <= r.c1; ++c)
        index->entries[fill[static_cast<size_t>(row) * index->columns + c]++] =
            static_cast<uint32_t>(p);
  }
}

bool TriangleMeetsBox(const Triangle* t, const Box& box) {
  Box b = BoundingBox(t);
  if (b.minx > box.maxx || b.maxx < box.minx || b.miny > box.maxy || b.maxy < box.miny)
    return false;
  // Separating axes: besides the box's own two, the normal of each edge.
  for (int k = 0; k < 3; ++k) {
    const Point* a = t->vertex[EdgeTable.first[k]];
    const Point* e = t->vertex[EdgeTable.second[k]];
    const Point* apex = t->vertex[k];
    double nx = a->y - e->y, ny = e->x - a->x;
    // Along the normal the edge sits at 0 and the apex on one side of it.
    double apex_side = (apex->x - a->x) * nx + (apex->y - a->y) * ny;
    double lo = 1e300, hi = -1e300;
    for (double x : {box.minx, box.maxx}) {
      for (double y : {box.miny, box.maxy}) {
        double d = (x - a->x) * nx + (y - a->y) * ny;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
    }
    if (apex_side >= 0.0 ? hi < 0.0 || lo > apex_side : lo > 0.0 || hi < apex_side) return false;
  }
  return true;
}

long FirstCellMeeting(const CellIndex& index, const std::vector<Triangle*>& cells, const Box& box) {
  if (index.columns == 0 || cells.empty()) return -1;
  SquareRange r = Covered(index, box);
  long best = -1;
  for (int row = r.r0; row <= r.r1; ++row) {
    for (int c = r.c0; c <= r.c1; ++c) {
      size_t s = static_cast<size_t>(row) * index.columns + c;
      for (uint32_t i = index.first[s]; i < index.first[s + 1]; ++i) {
        uint32_t p = index.entries[i];
        if (best >= 0 && p >= best) break;  // the run is ascending
        if (TriangleMeetsBox(cells[p], box)) {
          best = p;
          break;
        }
      }
    }
  }
  return best;
}
