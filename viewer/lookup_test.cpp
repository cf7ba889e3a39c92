// The viewer's click lookups on real mazes: the point-location grid against
// a scan of every cell, and the routes from one search against MarkPath.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/point_list.h"
#include "core/random.h"
#include "maze/maze.h"
#include "points/grids.h"
#include "triangulation/triangle_tree.h"
#include "triangulation/triangulate.h"
#include "viewer/cell_index.h"
#include "viewer/route_tree.h"

namespace {

struct Maze {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  std::vector<Triangle*> cells;
  ~Maze() {
    FreeTriangles(&tree);
    FreePoints(&points);
  }
};

// Grids give cells that share edges and vertices exactly (ties for the
// in-order rule); random points give cells of every shape.
void Build(const std::string& kind, Maze* m) {
  Random random;
  SeedRandom(&random, 42);
  testing::internal::CaptureStderr();
  if (kind == "uniform") UniformGrid(&m->points, &m->bounds, 12, 15);
  if (kind == "triangle") TriangleGrid(&m->points, &m->bounds, 9, 9);
  if (kind == "random") RandomGrid(&m->points, &m->bounds, 300, &random);
  ASSERT_EQ(Triangulate(&m->tree, m->points, m->bounds), 0);
  FinishedMaze maze;
  ASSERT_EQ(CreateMaze(m->tree, &random, MazeStyle{}, &maze), 0);
  testing::internal::GetCapturedStderr();
  m->cells = TrianglesInOrder(m->tree);
}

long FirstByScan(const std::vector<Triangle*>& cells, const Box& box) {
  for (size_t p = 0; p < cells.size(); ++p)
    if (TriangleMeetsBox(cells[p], box)) return static_cast<long>(p);
  return -1;
}

}  // namespace

TEST(TriangleMeetsBox, TouchingCountsAndTheDiagonalSeparates) {
  Point a = {0, 0, 0, nullptr, nullptr}, b = {0, 10, 0, nullptr, nullptr},
        corner = {0, 0, 10, nullptr, nullptr};
  Triangle t = {};
  t.vertex[0] = &a;
  t.vertex[1] = &b;
  t.vertex[2] = &corner;
  struct {
    Box box;
    bool meets;
  } cases[] = {
      {{2, 2, 3, 3}, true},         // inside
      {{-5, -5, 20, 20}, true},     // around the whole triangle
      {{10, 0, 12, 1}, true},       // touches the vertex (10, 0)
      {{5, 5, 6, 6}, true},         // touches the hypotenuse at (5, 5)
      {{5.01, 5.01, 6, 6}, false},  // beyond the hypotenuse, inside the bounding box
      {{8, 8, 9, 9}, false},       {{-2, 3, -0.001, 4}, false},  // left of the triangle
      {{-2, 3, 0, 4}, true},                                     // on its left edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.box.minx) + " " + std::to_string(c.box.miny));
    EXPECT_EQ(TriangleMeetsBox(&t, c.box), c.meets);
  }
}

TEST(CellIndex, FindsTheFirstCellInOrderThatAScanFinds) {
  for (const char* kind : {"uniform", "triangle", "random"}) {
    SCOPED_TRACE(kind);
    Maze m;
    ASSERT_NO_FATAL_FAILURE(Build(kind, &m));
    CellIndex index;
    BuildCellIndex(m.cells, &index);
    // Boxes from a point to larger than the drawing, centred on a lattice
    // that also hits shared vertices and edges of the grids, and reaching
    // past the rectangle.
    int mismatches = 0, hits = 0;
    for (double size : {0.0, 0.5, 3.0, 8.0, 40.0, 1000.0}) {
      for (double x = 40; x <= 580; x += 468.0 / 24) {
        for (double y = 40; y <= 760; y += 648.0 / 30) {
          Box box = {x - size / 2, y - size / 2, x + size / 2, y + size / 2};
          long want = FirstByScan(m.cells, box);
          long got = FirstCellMeeting(index, m.cells, box);
          hits += want >= 0;
          if (got != want && ++mismatches <= 5)
            ADD_FAILURE() << "box " << size << " at (" << x << ", " << y << "): index " << got
                          << ", scan " << want;
        }
      }
    }
    EXPECT_GT(hits, 1000);
  }
}

TEST(RouteTree, EveryRouteIsThePathMarkPathMarks) {
  for (const char* kind : {"uniform", "random"}) {
    SCOPED_TRACE(kind);
    Maze m;
    ASSERT_NO_FATAL_FAILURE(Build(kind, &m));
    size_t root = 0;
    while (!(m.cells[root]->flags & FLAG_END)) ++root;
    std::vector<int32_t> serials;
    for (const Triangle* t : m.cells) serials.push_back(t->serial);
    RouteTree routes;
    SearchRoutes(m.cells, root, &routes);
    for (size_t p = 0; p < m.cells.size(); ++p)
      ASSERT_EQ(m.cells[p]->serial, serials[p]) << "the search keeps the serials";
    for (size_t target = 0; target < m.cells.size(); ++target) {
      for (Triangle* t : m.cells) t->flags &= ~FLAG_MARK;
      bool found = MarkPath(m.cells[root], m.cells[target]);
      std::vector<uint32_t> route;
      RouteTo(routes, target, &route);
      std::vector<uint32_t> marked;
      for (size_t p = 0; p < m.cells.size(); ++p)
        if (m.cells[p]->flags & FLAG_MARK) marked.push_back(static_cast<uint32_t>(p));
      std::sort(route.begin(), route.end());
      ASSERT_EQ(route, marked) << "target " << target << (found ? "" : " (MarkPath failed)");
    }
  }
}

// Passages open on one side only are followed the way MarkPath follows them,
// and cells cut off have no route.
TEST(RouteTree, UnreachedCellsAndOneWayPassages) {
  Maze m;
  ASSERT_NO_FATAL_FAILURE(Build("uniform", &m));
  size_t root = 0;
  while (!(m.cells[root]->flags & FLAG_END)) ++root;
  // Close every passage, then open one from the root to a neighbour, on the
  // root's side only.
  Triangle* r = m.cells[root];
  for (Triangle* t : m.cells) t->flags &= ~(FLAG_OPEN0 | FLAG_OPEN1 | FLAG_OPEN2 | FLAG_MARK);
  int out = -1;
  for (int k = 0; k < 3 && out < 0; ++k)
    if (r->neighbor[k] != nullptr) out = k;
  ASSERT_GE(out, 0);
  r->flags |= kOpenFlag[out];
  Triangle* next = r->neighbor[out];
  RouteTree routes;
  SearchRoutes(m.cells, root, &routes);
  for (size_t target = 0; target < m.cells.size(); ++target) {
    std::vector<uint32_t> route;
    RouteTo(routes, target, &route);
    Triangle* t = m.cells[target];
    for (Triangle* c : m.cells) c->flags &= ~FLAG_MARK;
    bool found = MarkPath(r, t);
    EXPECT_EQ(found, !route.empty()) << target;
    if (t == r) {
      EXPECT_EQ(route.size(), 1u);
    } else if (t == next) {
      EXPECT_EQ(route.size(), 2u);
    }
  }
}
