#include "output/maze_drawing.h"

#include <algorithm>
#include <new>

#include "core/parallel.h"
#include "core/point_list.h"

namespace {

// How many numbers each part of the cells adds to each list.
struct StrokeCounts {
  size_t solution = 0, walls = 0, ends = 0, goal = 0;
};

// The cells from..to of maze, with shaded[i] for those on the solution.
struct CellRange {
  const FinishedMaze* maze;
  const uint8_t* shaded;
  size_t from, to;
};

int WallCount(uint8_t w) { return !!(w & FLAG_WALL0) + !!(w & FLAG_WALL1) + !!(w & FLAG_WALL2); }

StrokeCounts CountStrokes(const CellRange& r) {
  const FinishedMaze& m = *r.maze;
  StrokeCounts c;
  for (size_t i = r.from; i < r.to; ++i) {
    bool end = IsEnd(m, i);
    if (r.shaded[i] && !end) c.solution += 3;
    c.walls += 2 * WallCount(m.walls[i]);
    if (IsGreenEnd(m, i))
      c.goal += 3;
    else if (end)
      c.ends += 3;
  }
  return c;
}

// Writes the cells' strokes by vertex index from the positions at.
void WriteStrokes(const CellRange& r, StrokeCounts at, Drawing* d) {
  const FinishedMaze& m = *r.maze;
  for (size_t i = r.from; i < r.to; ++i) {
    const Triangle* t = m.cells[i];
    bool end = IsEnd(m, i);
    if (r.shaded[i] && !end)
      for (int v = 0; v < 3; ++v) d->solution[at.solution++] = t->vertex[v]->index;
    uint8_t w = m.walls[i];
    for (int k = 0; k < 3; ++k) {
      if (!(w & kWallFlag[k])) continue;
      d->walls[at.walls++] = t->vertex[EdgeTable.first[k]]->index;
      d->walls[at.walls++] = t->vertex[EdgeTable.second[k]]->index;
    }
    if (IsGreenEnd(m, i))
      for (int v = 0; v < 3; ++v) d->goal[at.goal++] = t->vertex[v]->index;
    else if (end)
      for (int v = 0; v < 3; ++v) d->ends[at.ends++] = t->vertex[v]->index;
  }
}

// "Start" and "Goal" beside the end cells, the start's first: right of each
// cell at its centroid's height, or left of it when the cell lies in the
// right half of the drawing, so that the word stays over the maze. One cell
// for both ends is the goal.
void LabelEnds(const FinishedMaze& m, Drawing* d) {
  double middle = (d->box.minx + d->box.maxx) / 2;
  EndLabel start, goal;
  for (int32_t c : {m.start, m.goal}) {
    const Triangle* t = m.cells[c];
    double left = t->vertex[0]->x, right = left, y = 0;
    for (const Point* v : t->vertex) {
      left = std::min(left, v->x);
      right = std::max(right, v->x);
      y += v->y;
    }
    bool is_goal = c == m.goal;
    EndLabel& label = is_goal ? goal : start;
    label.text = is_goal ? "Goal" : "Start";
    label.side = (left + right) / 2 > middle ? -1 : 1;
    label.x = label.side > 0 ? right : left;
    label.y = y / 3;
  }
  for (const EndLabel& label : {start, goal})
    if (!label.text.empty()) d->labels.push_back(label);
}

// Below this many cells one thread collects their strokes.
constexpr size_t kCellsInParallel = 16384;

// The cells' strokes in d, in their order: counted, then written in ranges
// side by side on a large maze (reading a vertex's index is a fetch from
// anywhere in memory), each range from where the ones before it end. May
// throw bad_alloc.
void CollectStrokes(const FinishedMaze& maze, Drawing* d) {
  size_t n = maze.cells.size();
  std::vector<uint8_t> shaded(n, 0);
  for (int32_t c : maze.solution) shaded[c] = 1;
  unsigned parts = PartCount(n, kCellsInParallel);
  auto range = [&](unsigned p) {
    return CellRange{&maze, shaded.data(), n * p / parts, n * (p + 1) / parts};
  };
  std::vector<StrokeCounts> from(parts + 1);
  RunParts(parts, [&](unsigned p) { from[p + 1] = CountStrokes(range(p)); });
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
  RunParts(parts, [&](unsigned p) { WriteStrokes(range(p), from[p], d); });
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

int BuildDrawing(const FinishedMaze& maze, Point* points, const Bounds& bounds, Drawing* out,
                 bool labels) {
  try {
    *out = Drawing{};
    Bounds box = {std::min(bounds.minx, bounds.maxx), std::min(bounds.miny, bounds.maxy),
                  std::max(bounds.minx, bounds.maxx), std::max(bounds.miny, bounds.maxy)};
    size_t used = 0;  // the points NumberPoints numbers
    for (const Point* p = points; p != nullptr; p = p->next) used += p->triangles != nullptr;
    ListVertices(points, used, out, &box);
    out->box = box;
    CollectStrokes(maze, out);
    if (labels && maze.ends != EndsStyle::kCells && !maze.cells.empty()) LabelEnds(maze, out);
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
