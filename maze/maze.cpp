#include "maze/maze.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "core/messages.h"
#include "core/parallel.h"
#include "maze/carve.h"
#include "maze/carve_styles.h"

namespace {

// The triangle other than t that shares edge (a, b) with it: of those in
// both vertex lists, the one that comes last in a's list. In a sound mesh
// at most one triangle matches; the rule settles overlapping ones.
Triangle* SharedByLists(const Triangle* t, const Point* a, const Point* b) {
  Triangle* shared = nullptr;
  for (const TriangleRef* ra = a->triangles; ra != nullptr; ra = ra->next) {
    if (ra->triangle == t) continue;
    for (const TriangleRef* rb = b->triangles; rb != nullptr; rb = rb->next)
      if (rb->triangle == ra->triangle) shared = ra->triangle;
  }
  return shared;
}

// A vertex list copied out of the records it runs through, so that matching
// it against the others costs no further pointer chasing. Lists longer than
// this (the hub of a circular grid) are matched where they lie.
constexpr int kShortList = 24;

struct ListCopy {
  int size;  // -1: the list is longer than kShortList
  Triangle* triangles[kShortList];
};

void CopyList(const Point* p, ListCopy* copy) {
  int size = 0;
  for (const TriangleRef* r = p->triangles; r != nullptr; r = r->next) {
    if (size == kShortList) {
      copy->size = -1;
      return;
    }
    copy->triangles[size++] = r->triangle;
  }
  copy->size = size;
}

// SharedByLists on copies: the first match scanning a's list from its end is
// the last one scanning from its start.
Triangle* SharedByCopies(const Triangle* t, const ListCopy& a, const ListCopy& b) {
  for (int i = a.size; i-- > 0;) {
    Triangle* n = a.triangles[i];
    if (n == t) continue;
    for (int j = 0; j < b.size; ++j)
      if (b.triangles[j] == n) return n;
  }
  return nullptr;
}

bool IsThin(const Triangle* t) {
  double minx = t->vertex[0]->x, maxx = minx;
  double miny = t->vertex[0]->y, maxy = miny;
  for (int i = 1; i < 3; ++i) {
    const Point* v = t->vertex[i];
    if (v->x < minx) minx = v->x;
    if (v->x > maxx) maxx = v->x;
    if (v->y < miny) miny = v->y;
    if (v->y > maxy) maxy = v->y;
  }
  return !(maxx - minx >= kThinCell && maxy - miny >= kThinCell);
}

// Three times the centroid's height.
double SumY(const Triangle* t) { return t->vertex[2]->y + t->vertex[1]->y + t->vertex[0]->y; }

// The start (lowest cell) and the goal (highest), chosen from the cells in
// array order: the first cell begins both, and of the later ones only those
// that are not thin compete.
struct Ends {
  Triangle* start;
  Triangle* goal;
  double low, high;
  bool passed = false;  // a cell other than the first is not thin

  explicit Ends(Triangle* first) : start(first), goal(first), low(SumY(first)), high(low) {}

  void Consider(Triangle* t) {
    if (IsThin(t)) return;
    passed = true;
    double sy = SumY(t);
    if (sy < low || (sy == low && t->vertex[0]->x < start->vertex[0]->x)) {
      start = t;
      low = sy;
    }
    if (sy > high || (sy == high && t->vertex[0]->x > goal->vertex[0]->x)) {
      goal = t;
      high = sy;
    }
  }
};

// How far ahead LinkNeighbors fetches. A cell's points can lie anywhere in
// memory; a few cells ahead is enough to have them in time. The vertex lists
// reach cells up to a thousand or so places on in in-order, and the store
// lays a finished mesh's records out in that order, each triangle followed
// by its references: fetching that far ahead turns first touches that come
// in no order a prefetcher could follow into cache hits. Fetches are only
// hints; another layout costs speed, never results.
constexpr size_t kPointsAhead = 8;
constexpr size_t kRecordsAhead = 2048;

// Links the triangles array[from .. to) to their neighbours, writes their
// indices, read from the serials (which hold the array positions), to
// neighbors[3 * i + k], and chooses the ends among them on the way, while
// each cell's points are at hand: ends (when given) has been begun with an
// earlier cell; otherwise the first cell that is not thin begins it (none:
// *begun stays false). Writes nothing but the range's own cells and
// entries, so that ranges can be linked side by side.
void LinkRange(Triangle** array, size_t from, size_t to, int32_t* neighbors, Ends* ends,
               bool* begun) {
  ListCopy lists[3];
  for (size_t i = from; i < to; ++i) {
    // Written out in the loop: the compiler takes a function that does no
    // more than fetch for one without effects, and drops the calls to it.
    if (i + kPointsAhead < to)
      for (const Point* p : array[i + kPointsAhead]->vertex) __builtin_prefetch(p);
    if (i + kRecordsAhead < to) {
      const char* r = reinterpret_cast<const char*>(array[i + kRecordsAhead]);
      __builtin_prefetch(r);
      __builtin_prefetch(r + sizeof(Triangle));
      __builtin_prefetch(r + sizeof(Triangle) + 3 * sizeof(TriangleRef) - 1);
    }
    Triangle* t = array[i];
    t->flags = 0;
    for (int v = 0; v < 3; ++v) CopyList(t->vertex[v], &lists[v]);
    for (int k = 0; k < 3; ++k) {
      const ListCopy& a = lists[EdgeTable.first[k]];
      const ListCopy& b = lists[EdgeTable.second[k]];
      Triangle* shared =
          a.size >= 0 && b.size >= 0
              ? SharedByCopies(t, a, b)
              : SharedByLists(t, t->vertex[EdgeTable.first[k]], t->vertex[EdgeTable.second[k]]);
      t->neighbor[k] = shared;
      neighbors[3 * i + k] = shared != nullptr ? shared->serial : -1;
    }
    if (i == 0) continue;  // it began the ends
    if (*begun) {
      ends->Consider(t);
    } else if (!IsThin(t)) {
      *ends = Ends(t);
      ends->passed = true;
      *begun = true;
    }
  }
}

// Below this many cells one thread does all the work of a stage.
constexpr size_t kCellsInParallel = 65536;

// The range of cells that part p of parts takes.
size_t RangeStart(size_t n, unsigned p, unsigned parts) { return n * p / parts; }

// LinkRange over the whole array, in up to eight ranges side by side on a
// large mesh. The ends are the same: each range's start is the first of its
// lowest cells (lowest sum of heights, then leftmost vertex 0), and so is
// the first, in range order, of the ranges' starts; the same for the goals.
Ends LinkNeighbors(Triangle** array, size_t n, int32_t* neighbors) {
  unsigned parts = PartCount(n, kCellsInParallel);
  std::vector<Ends> ends(parts, Ends(array[0]));
  std::unique_ptr<bool[]> begun(new bool[parts]);
  begun[0] = true;
  for (unsigned p = 1; p < parts; ++p) begun[p] = false;
  RunParts(parts, [&](unsigned p) {
    LinkRange(array, RangeStart(n, p, parts), RangeStart(n, p + 1, parts), neighbors, &ends[p],
              &begun[p]);
  });
  Ends all = ends[0];
  for (unsigned p = 1; p < parts; ++p) {
    if (!begun[p]) continue;
    const Ends& e = ends[p];
    all.passed = true;
    if (e.low < all.low || (e.low == all.low && e.start->vertex[0]->x < all.start->vertex[0]->x)) {
      all.start = e.start;
      all.low = e.low;
    }
    if (e.high > all.high ||
        (e.high == all.high && e.goal->vertex[0]->x > all.goal->vertex[0]->x)) {
      all.goal = e.goal;
      all.high = e.high;
    }
  }
  return all;
}

// Three times the centroid's abscissa.
double SumX(const Triangle* t) { return t->vertex[2]->x + t->vertex[1]->x + t->vertex[0]->x; }

// Whether (x, y) lies in t or on its edges, whichever way t turns.
bool Contains(const Triangle* t, double x, double y) {
  bool negative = false, positive = false;
  for (int k = 0; k < 3; ++k) {
    const Point* a = t->vertex[k];
    const Point* b = t->vertex[(k + 1) % 3];
    double cross = (b->x - a->x) * (y - a->y) - (b->y - a->y) * (x - a->x);
    negative = negative || cross < 0;
    positive = positive || cross > 0;
  }
  return !(negative && positive);
}

// The cell at one place, fed the competing cells in array order.
class PlaceChooser {
 public:
  PlaceChooser(const Place& place, const Bounds& rectangle) : place_(place) {
    double left = std::min(rectangle.minx, rectangle.maxx);
    double right = std::max(rectangle.minx, rectangle.maxx);
    double bottom = std::min(rectangle.miny, rectangle.maxy);
    double top = std::max(rectangle.miny, rectangle.maxy);
    switch (place.kind) {
      case PlaceKind::kBottomLeft:
        aim_x_ = left, aim_y_ = bottom;
        break;
      case PlaceKind::kBottomRight:
        aim_x_ = right, aim_y_ = bottom;
        break;
      case PlaceKind::kTopLeft:
        aim_x_ = left, aim_y_ = top;
        break;
      case PlaceKind::kTopRight:
        aim_x_ = right, aim_y_ = top;
        break;
      default:
        aim_x_ = place.x, aim_y_ = place.y;
    }
  }

  void Consider(Triangle* t) {
    switch (place_.kind) {
      case PlaceKind::kBottom:
        Take(t, -SumY(t), -t->vertex[0]->x);
        break;
      case PlaceKind::kTop:
        Take(t, SumY(t), t->vertex[0]->x);
        break;
      case PlaceKind::kLeft:
        Take(t, -SumX(t), -t->vertex[0]->y);
        break;
      case PlaceKind::kRight:
        Take(t, SumX(t), t->vertex[0]->y);
        break;
      case PlaceKind::kPoint:
        if (inside_ == nullptr && Contains(t, place_.x, place_.y)) inside_ = t;
        [[fallthrough]];
      default: {
        double dx = SumX(t) / 3 - aim_x_, dy = SumY(t) / 3 - aim_y_;
        double d = dx * dx + dy * dy;
        if (best_ == nullptr || d < best_key_) {
          best_ = t;
          best_key_ = d;
        }
      }
    }
  }

  Triangle* Chosen() const { return inside_ != nullptr ? inside_ : best_; }

 private:
  // Keeps t when its key is larger, or equal with a larger tie; the first
  // cell begins.
  void Take(Triangle* t, double key, double tie) {
    if (best_ == nullptr || key > best_key_ || (key == best_key_ && tie > best_tie_)) {
      best_ = t;
      best_key_ = key;
      best_tie_ = tie;
    }
  }

  Place place_;
  double aim_x_ = 0, aim_y_ = 0;
  Triangle* best_ = nullptr;
  Triangle* inside_ = nullptr;
  double best_key_ = 0, best_tie_ = 0;
};

// The ends at their places, among the first cell and the cells that are not
// thin, or among all cells when passed is false (no cell but the first
// passes the thinness test).
void ChooseEnds(Triangle** array, size_t n, const MazeStyle& style, bool passed, Ends* ends) {
  PlaceChooser start(style.start, style.rectangle), goal(style.goal, style.rectangle);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && passed && IsThin(array[i])) continue;
    start.Consider(array[i]);
    goal.Consider(array[i]);
  }
  ends->start = start.Chosen();
  ends->goal = goal.Chosen();
}

bool IsDefault(const MazeStyle& style) {
  return style.start.kind == PlaceKind::kBottom && style.goal.kind == PlaceKind::kTop;
}

// The wall bits of cell i, from the compact arrays: every closed edge is a
// wall of the later of its two cells in array order, or of its only one on
// the boundary. A neighbour's link counts as leading back when any of its
// closed edges leads to i, as in overlapping meshes a cell can be linked to
// another that is not linked back along the same edge.
uint32_t WallBits(size_t i, const int32_t* neighbors, const uint8_t* open) {
  uint32_t walls = 0;
  for (int k = 0; k < 3; ++k) {
    if (open[i] & kOpenFlag[k]) continue;
    int32_t j = neighbors[3 * i + k];
    bool later_closes = false;
    if (j >= 0 && static_cast<size_t>(j) > i) {
      const int32_t* back = &neighbors[3 * static_cast<size_t>(j)];
      for (int m = 0; m < 3; ++m)
        if (back[m] == static_cast<int32_t>(i) && !(open[j] & kOpenFlag[m])) later_closes = true;
    }
    if (!later_closes) walls |= kWallFlag[k];
  }
  return walls;
}

// Gives every cell its passages and walls, in the records and in walls, and
// the carving's root as its serial, in ranges side by side on a large mesh:
// each cell's bits depend on the arrays alone.
void SetPassagesAndWalls(Triangle** array, size_t n, const int32_t* neighbors, const uint8_t* open,
                         int32_t root, uint8_t* walls) {
  unsigned parts = PartCount(n, kCellsInParallel);
  RunParts(parts, [&](unsigned p) {
    for (size_t i = RangeStart(n, p, parts), to = RangeStart(n, p + 1, parts); i < to; ++i) {
      uint32_t w = WallBits(i, neighbors, open);
      walls[i] = static_cast<uint8_t>(w);
      array[i]->flags |= open[i] | w;
      array[i]->serial = root;
    }
  });
}

// The edge of end cell c that is left open towards the outside when the
// ends are shown as openings: its first edge, in edge order, with a wall and
// no neighbour (on the outer boundary); -1 when it has none.
int OpeningEdge(const FinishedMaze& m, int32_t c) {
  for (int k = 0; k < 3; ++k)
    if ((m.walls[c] & kWallFlag[k]) && m.neighbors[3 * static_cast<size_t>(c) + k] < 0) return k;
  return -1;
}

// The ends as the front ends show them, decided once: which is red, and the
// openings left out of the walls drawn.
void ShowEnds(const MazeStyle& style, FinishedMaze* m) {
  m->ends = style.ends;
  m->by_role = EndsByRole(style.ends, style.places_named);
  m->from = m->by_role ? m->start : std::min(m->start, m->goal);
  m->to = m->start == m->goal ? -1 : m->by_role ? m->goal : std::max(m->start, m->goal);
  if (style.ends != EndsStyle::kOpenings) return;
  for (int32_t c : {m->start, m->goal}) {
    if (!m->openings.empty() && m->openings[0].cell == c) continue;  // one cell for both
    int k = OpeningEdge(*m, c);
    if (k >= 0) m->openings.push_back({c, k});
  }
  for (const Opening& o : m->openings) m->walls[o.cell] &= ~kWallFlag[o.edge];
}

}  // namespace

bool MarkPath(Triangle* t, const Triangle* target) {
  // Depth-first search with an explicit stack of (cell, next edge to try).
  // Marks stay on the cells of the current search path only, so when the
  // target is reached they are exactly the path.
  struct Frame {
    Triangle* t;
    int k;
  };
  if (t == nullptr || (t->flags & FLAG_MARK)) return false;
  t->flags |= FLAG_MARK;
  if (t == target) return true;
  std::vector<Frame> stack;
  stack.push_back({t, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.k == 3) {
      top.t->flags &= ~FLAG_MARK;
      stack.pop_back();
      continue;
    }
    int k = top.k++;
    if (!(top.t->flags & kOpenFlag[k])) continue;
    Triangle* next = top.t->neighbor[k];
    if (next == nullptr || (next->flags & FLAG_MARK)) continue;
    next->flags |= FLAG_MARK;
    if (next == target) return true;
    stack.push_back({next, 0});
  }
  return false;
}

namespace {

int BuildMaze(TriangleTree tree, Random* random, const MazeStyle& style, FinishedMaze* m) {
  m->cells = TrianglesInOrder(tree);
  size_t n = m->cells.size();
  if (n < 3) {
    std::fprintf(MessageStream(), "nodes = %zu, need at least 3\n", n);
    return 1;
  }
  // Indices are 32-bit, as the serial field is.
  if (n > static_cast<size_t>(INT32_MAX)) return 1;
  // Each cell's serial holds its position until the linking has read them.
  Triangle** array = m->cells.data();
  for (size_t i = 0; i < n; ++i) array[i]->serial = static_cast<int32_t>(i);
  m->neighbors.resize(3 * n);
  m->open.assign(n, 0);  // the FLAG_OPEN bits carved, by cell
  m->walls.resize(n);
  int32_t* neighbors = m->neighbors.data();
  uint8_t* open = m->open.data();

  Ends ends = LinkNeighbors(array, n, neighbors);
  // The linking chose the default ends; when no cell but the first passes
  // the thinness test, every cell competes instead, so that a dense maze
  // still gets two ends and a route.
  if (!IsDefault(style) || !ends.passed) ChooseEnds(array, n, style, ends.passed, &ends);
  if (!IsDefault(style) && ends.start == ends.goal) return kSameEnds;
  ends.start->flags |= FLAG_END;
  ends.goal->flags |= FLAG_END | FLAG_GOAL;
  m->start = ends.start->serial;  // still their positions
  m->goal = ends.goal->serial;

  int32_t root;
  int carved = style.carve == CarveStyle::kSweep
                   ? CarvePassages(array, n, neighbors, open, &root, random)
                   : CarveGrown(array, n, neighbors, open, style.carve, &root, random);
  if (carved != 0) return 1;
  if (style.braid > 0 && Braid(n, neighbors, open, style.braid, random) != 0) return 1;
  m->loops = style.braid > 0;
  // No FLAG_MARK to clear before the route: the linking cleared every flag
  // and carving sets passages only.
  SetPassagesAndWalls(array, n, neighbors, open, root, m->walls.data());
  ShowEnds(style, m);
  if (ShortestRoute(*m, m->start, m->goal, &m->solution))
    for (int32_t c : m->solution) array[c]->flags |= FLAG_MARK;
  else
    std::fputs("No path from start to end\n", MessageStream());
  return 0;
}

}  // namespace

int CreateMaze(TriangleTree tree, Random* random, const MazeStyle& style, FinishedMaze* maze) {
  *maze = FinishedMaze();
  int result;
  try {
    result = BuildMaze(tree, random, style, maze);
  } catch (const std::bad_alloc&) {  // a work array or a walk's stack could not grow
    result = 1;
  }
  if (result != 0) *maze = FinishedMaze();
  return result;
}
