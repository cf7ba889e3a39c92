// The viewer's click lookups on real mazes: the point-location grid against
// a scan of every cell. (The routes are the finished maze's, tested in
// maze/finished_maze_test.cpp.)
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

namespace {

struct Maze {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  std::vector<Triangle*> cells;
  FinishedMaze maze;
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
  ASSERT_EQ(CreateMaze(m->tree, &random, MazeStyle{}, &m->maze), 0);
  testing::internal::GetCapturedStderr();
  m->cells = m->maze.cells;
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
