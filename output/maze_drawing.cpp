#include "output/maze_drawing.h"

#include <algorithm>
#include <new>

#include "core/parallel.h"
#include "core/point_list.h"
#include "maze/maze.h"
#include "triangulation/triangle_tree.h"

namespace {

// How many numbers each part of the cells adds to each list.
struct StrokeCounts {
  size_t solution = 0, walls = 0, ends = 0, goal = 0;
};

// The walls t draws: its wall bits, less the opening of an end cell (its
// first edge, in edge order, on the outer boundary).
uint32_t DrawnWalls(const Triangle* t, EndsStyle style) {
  uint32_t walls = t->flags & (FLAG_WALL0 | FLAG_WALL1 | FLAG_WALL2);
  if (style != EndsStyle::kOpenings || !(t->flags & FLAG_END)) return walls;
  int k = OpeningEdge(t);
  return k >= 0 ? walls & ~kWallFlag[k] : walls;
}

// Whether t is painted as the goal, apart from the start.
bool GreenEnd(const Triangle* t, EndsStyle style) {
  return style != EndsStyle::kCells && (t->flags & FLAG_END) && (t->flags & FLAG_GOAL);
}

StrokeCounts CountStrokes(const Triangle* const* cells, size_t count, EndsStyle style) {
  StrokeCounts c;
  for (size_t i = 0; i < count; ++i) {
    uint32_t f = cells[i]->flags;
    if ((f & FLAG_MARK) && !(f & FLAG_END)) c.solution += 3;
    uint32_t w = DrawnWalls(cells[i], style);
    c.walls += 2 * (!!(w & FLAG_WALL0) + !!(w & FLAG_WALL1) + !!(w & FLAG_WALL2));
    if (GreenEnd(cells[i], style))
      c.goal += 3;
    else if (f & FLAG_END)
      c.ends += 3;
  }
  return c;
}

// Writes the cells' strokes by vertex index from the positions at.
void WriteStrokes(const Triangle* const* cells, size_t count, StrokeCounts at, EndsStyle style,
                  Drawing* d) {
  for (size_t i = 0; i < count; ++i) {
    const Triangle* t = cells[i];
    uint32_t f = t->flags;
    if ((f & FLAG_MARK) && !(f & FLAG_END))
      for (int v = 0; v < 3; ++v) d->solution[at.solution++] = t->vertex[v]->index;
    uint32_t w = DrawnWalls(t, style);
    for (int k = 0; k < 3; ++k) {
      if (!(w & kWallFlag[k])) continue;
      d->walls[at.walls++] = t->vertex[EdgeTable.first[k]]->index;
      d->walls[at.walls++] = t->vertex[EdgeTable.second[k]]->index;
    }
    if (GreenEnd(t, style))
      for (int v = 0; v < 3; ++v) d->goal[at.goal++] = t->vertex[v]->index;
    else if (f & FLAG_END)
      for (int v = 0; v < 3; ++v) d->ends[at.ends++] = t->vertex[v]->index;
  }
}

// "Start" and "Goal" beside the end cells, the start's first: right of each
// cell at its centroid's height, or left of it when the cell lies in the
// right half of the drawing, so that the word stays over the maze. One cell
// for both ends is the goal.
void LabelEnds(const std::vector<Triangle*>& cells, Drawing* d) {
  double middle = (d->box.minx + d->box.maxx) / 2;
  EndLabel start, goal;
  for (const Triangle* t : cells) {
    if (!(t->flags & FLAG_END)) continue;
    double left = t->vertex[0]->x, right = left, y = 0;
    for (const Point* v : t->vertex) {
      left = std::min(left, v->x);
      right = std::max(right, v->x);
      y += v->y;
    }
    EndLabel& label = (t->flags & FLAG_GOAL) ? goal : start;
    label.text = (t->flags & FLAG_GOAL) ? "Goal" : "Start";
    label.side = (left + right) / 2 > middle ? -1 : 1;
    label.x = label.side > 0 ? right : left;
    label.y = y / 3;
  }
  for (const EndLabel& label : {start, goal})
    if (!label.text.empty()) d->labels.push_back(label);
}

// Below this many cells one thread collects their strokes; below this
// many points the tree is walked before they are numbered, not meanwhile.
constexpr size_t kCellsInParallel = 16384;
constexpr size_t kPointsInParallel = 16384;

// The cells' strokes in d, in their order: counted, then written in ranges
// side by side on a large maze (reading a vertex's index is a fetch from
// anywhere in memory), each range from where the ones before it end. May
// throw bad_alloc.
void CollectStrokes(const std::vector<Triangle*>& cells, EndsStyle style, Drawing* d) {
  size_t n = cells.size();
  unsigned parts = PartCount(n, kCellsInParallel);
  std::vector<StrokeCounts> from(parts + 1);
  RunParts(parts, [&](unsigned p) {
    size_t begin = n * p / parts, end = n * (p + 1) / parts;
    from[p + 1] = CountStrokes(cells.data() + begin, end - begin, style);
  });
  for (unsigned p = 0; p < parts; ++p) {
    from[p + 1].solution += from[p].solution;
    from[p + 1].walls += from[p].walls;
    from[p + 1].ends += from[p].ends;
    from[p + 1].goal += from[p].goal;
  }
  d->solution.resize(from[parts].solution);
  d->walls.resize(from[parts].walls);
  d->ends.resize(from[parts].ends);
  d->goal.resize(from[parts].goal);
  RunParts(parts, [&](unsigned p) {
    size_t begin = n * p / parts, end = n * (p + 1) / parts;
    WriteStrokes(cells.data() + begin, end - begin, from[p], style, d);
  });
}

// Numbers the points and lists the used ones' coordinates (there are used
// of them) in d, widening box to them. May throw bad_alloc.
void ListVertices(Point* points, size_t used, Drawing* d, Bounds* box) {
  NumberPoints(points);
  // Room made once, since growing copies and first touches every page
  // again.
  d->x.reserve(used);
  d->y.reserve(used);
  for (const Point* p = points; p != nullptr; p = p->next) {
    if (p->index < 0) continue;
    d->x.push_back(p->x);
    d->y.push_back(p->y);
    box->minx = std::min(box->minx, p->x);
    box->maxx = std::max(box->maxx, p->x);
    box->miny = std::min(box->miny, p->y);
    box->maxy = std::max(box->maxy, p->y);
  }
}

}  // namespace

int BuildDrawing(TriangleTree tree, Point* points, const Bounds& bounds, Drawing* out,
                 const EndsLook& look) {
  try {
    *out = Drawing{};
    Bounds box = {std::min(bounds.minx, bounds.maxx), std::min(bounds.miny, bounds.maxy),
                  std::max(bounds.minx, bounds.maxx), std::max(bounds.miny, bounds.maxy)};
    // The points are numbered while the tree is walked: the walk reads no
    // vertex, and the cells' vertex indices are read once both are done.
    size_t used = 0;  // the points NumberPoints numbers
    for (const Point* p = points; p != nullptr; p = p->next) used += p->triangles != nullptr;
    std::vector<Triangle*> cells;
    char exhausted[2] = {0, 0};
    unsigned parts = PartCount(used, kPointsInParallel) > 1 ? 2 : 1;
    RunParts(parts, [&](unsigned p) {
      try {
        if (p == 0) cells = TrianglesInOrder(tree);
        if (p == 1 || parts == 1) ListVertices(points, used, out, &box);
      } catch (const std::bad_alloc&) {
        exhausted[p] = 1;
      }
    });
    if (exhausted[0] || exhausted[1]) return 1;
    out->box = box;
    CollectStrokes(cells, look.style, out);
    if (look.labels && look.style != EndsStyle::kCells) LabelEnds(cells, out);
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
