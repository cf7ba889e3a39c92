// The finished maze's record against the triangles CreateMaze leaves, and
// its route queries against the searches over the triangles' own fields.
#include "maze/finished_maze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/point_list.h"
#include "core/random.h"
#include "maze/maze.h"
#include "points/grids.h"
#include "triangulation/triangle_tree.h"
#include "triangulation/triangulate.h"

namespace {

struct Maze {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  FinishedMaze maze;
  ~Maze() {
    FreeTriangles(&tree);
    FreePoints(&points);
  }
};

// Grids give cells that share edges and vertices exactly (ties for the
// in-order rule); random points give cells of every shape.
void Build(const std::string& kind, const MazeStyle& style, Maze* m) {
  Random random;
  SeedRandom(&random, 42);
  testing::internal::CaptureStderr();
  if (kind == "uniform") UniformGrid(&m->points, &m->bounds, 12, 15);
  if (kind == "triangle") TriangleGrid(&m->points, &m->bounds, 9, 9);
  if (kind == "random") RandomGrid(&m->points, &m->bounds, 300, &random);
  ASSERT_EQ(Triangulate(&m->tree, m->points, m->bounds), 0);
  int made = CreateMaze(m->tree, &random, style, &m->maze);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(made, 0) << err;
}

int32_t IndexOf(const FinishedMaze& m, const Triangle* t) {
  if (t == nullptr) return -1;
  auto at = std::find(m.cells.begin(), m.cells.end(), t);
  return at == m.cells.end() ? -2 : static_cast<int32_t>(at - m.cells.begin());
}

// The cells carrying FLAG_MARK, in cell order.
std::vector<int32_t> Marked(const FinishedMaze& m) {
  std::vector<int32_t> marked;
  for (size_t i = 0; i < m.cells.size(); ++i)
    if (m.cells[i]->flags & FLAG_MARK) marked.push_back(static_cast<int32_t>(i));
  return marked;
}

// Whether route is a walk through passages from its first cell to its last.
bool IsWalk(const FinishedMaze& m, const std::vector<int32_t>& route) {
  for (size_t j = 0; j + 1 < route.size(); ++j) {
    bool joined = false;
    for (int k = 0; k < 3; ++k)
      joined |= (m.open[route[j]] & kOpenFlag[k]) && m.neighbors[3 * route[j] + k] == route[j + 1];
    if (!joined) return false;
  }
  return true;
}

// Steps from cell a to every cell, breadth first over the triangles' own
// fields; -1 where a does not lead.
std::vector<int> StepsFrom(const FinishedMaze& m, int32_t a) {
  std::vector<int> steps(m.cells.size(), -1);
  std::vector<const Triangle*> queue{m.cells[a]};
  steps[a] = 0;
  for (size_t i = 0; i < queue.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      int32_t next = IndexOf(m, queue[i]->neighbor[k]);
      if (!(queue[i]->flags & kOpenFlag[k]) || next < 0 || steps[next] >= 0) continue;
      steps[next] = steps[IndexOf(m, queue[i])] + 1;
      queue.push_back(queue[i]->neighbor[k]);
    }
  return steps;
}

struct StyleCase {
  const char* name;
  CarveStyle carve;
  double braid;
  EndsStyle ends;
  bool places_named;
};

const StyleCase kStyles[] = {
    {"sweep", CarveStyle::kSweep, 0, EndsStyle::kCells, false},
    {"backtrack, colours", CarveStyle::kBacktrack, 0, EndsStyle::kColours, false},
    {"prim, openings", CarveStyle::kPrim, 0, EndsStyle::kOpenings, false},
    {"wilson, places named", CarveStyle::kWilson, 0, EndsStyle::kCells, true},
    {"sweep braided, openings", CarveStyle::kSweep, 0.5, EndsStyle::kOpenings, true},
    {"backtrack fully braided", CarveStyle::kBacktrack, 1, EndsStyle::kCells, false},
};

MazeStyle StyleOf(const StyleCase& c) {
  MazeStyle s;
  s.carve = c.carve;
  s.braid = c.braid;
  s.ends = c.ends;
  s.places_named = c.places_named;
  return s;
}

}  // namespace

TEST(FinishedMaze, HoldsWhatTheTrianglesCarry) {
  for (const char* kind : {"uniform", "random"})
    for (const StyleCase& c : kStyles) {
      SCOPED_TRACE(std::string(kind) + ", " + c.name);
      Maze m;
      ASSERT_NO_FATAL_FAILURE(Build(kind, StyleOf(c), &m));
      const FinishedMaze& f = m.maze;
      ASSERT_EQ(f.cells, TrianglesInOrder(m.tree));
      size_t n = f.cells.size();
      ASSERT_EQ(f.neighbors.size(), 3 * n);
      ASSERT_EQ(f.open.size(), n);
      ASSERT_EQ(f.walls.size(), n);
      EXPECT_EQ(f.loops, c.braid > 0);
      std::map<int32_t, int> opened;  // cell: its opening's edge
      for (const Opening& o : f.openings) opened[o.cell] = o.edge;
      for (size_t i = 0; i < n; ++i) {
        const Triangle* t = f.cells[i];
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(f.neighbors[3 * i + k], IndexOf(f, t->neighbor[k])) << i << " " << k;
        EXPECT_EQ(f.open[i], t->flags & (FLAG_OPEN0 | FLAG_OPEN1 | FLAG_OPEN2)) << i;
        uint32_t walls = t->flags & (FLAG_WALL0 | FLAG_WALL1 | FLAG_WALL2);
        if (opened.count(static_cast<int32_t>(i))) walls &= ~kWallFlag[opened[i]];
        EXPECT_EQ(f.walls[i], walls) << i;
        EXPECT_EQ((t->flags & FLAG_END) != 0, IsEnd(f, i)) << i;
        EXPECT_EQ((t->flags & FLAG_GOAL) != 0, static_cast<int32_t>(i) == f.goal) << i;
      }
      // The solution is the marked cells, walked from start to goal.
      ASSERT_FALSE(f.solution.empty());
      EXPECT_EQ(f.solution.front(), f.start);
      EXPECT_EQ(f.solution.back(), f.goal);
      EXPECT_TRUE(IsWalk(f, f.solution));
      std::vector<int32_t> sorted = f.solution;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, Marked(f));
      EXPECT_EQ(static_cast<int>(f.solution.size()), StepsFrom(f, f.start)[f.goal] + 1)
          << "no route is shorter";
    }
}

TEST(FinishedMaze, ShowsTheEndsAsDecidedOnce) {
  // Red (`from`) is the start whenever the ends are told apart by role, and
  // otherwise the end first in in-order; openings only for kOpenings, one
  // boundary wall of each end, the first in edge order.
  for (const StyleCase& c : kStyles) {
    SCOPED_TRACE(c.name);
    Maze m;
    ASSERT_NO_FATAL_FAILURE(Build("uniform", StyleOf(c), &m));
    const FinishedMaze& f = m.maze;
    ASSERT_NE(f.start, f.goal);
    bool by_role = c.ends != EndsStyle::kCells || c.places_named;
    EXPECT_EQ(f.by_role, by_role);
    EXPECT_EQ(f.ends, c.ends);
    EXPECT_EQ(f.from, by_role ? f.start : std::min(f.start, f.goal));
    EXPECT_EQ(f.to, by_role ? f.goal : std::max(f.start, f.goal));
    if (c.ends != EndsStyle::kOpenings) {
      EXPECT_TRUE(f.openings.empty());
      continue;
    }
    ASSERT_EQ(f.openings.size(), 2u) << "the lowest and highest cells of a grid reach the outside";
    EXPECT_EQ(f.openings[0].cell, f.start);
    EXPECT_EQ(f.openings[1].cell, f.goal);
    for (const Opening& o : f.openings) {
      const Triangle* t = f.cells[o.cell];
      EXPECT_EQ(t->neighbor[o.edge], nullptr);
      for (int k = 0; k < o.edge; ++k)
        EXPECT_FALSE((t->flags & kWallFlag[k]) && t->neighbor[k] == nullptr) << "the first such";
    }
    EXPECT_EQ(IsGreenEnd(f, f.goal), true);
    EXPECT_EQ(IsGreenEnd(f, f.start), false);
  }
}

TEST(FinishedMaze, EveryRouteFromTheRedEndIsThePathMarkPathMarks) {
  for (const char* kind : {"uniform", "random"}) {
    SCOPED_TRACE(kind);
    Maze m;
    ASSERT_NO_FATAL_FAILURE(Build(kind, MazeStyle{}, &m));
    FinishedMaze& f = m.maze;
    std::vector<int32_t> serials;
    for (const Triangle* t : f.cells) serials.push_back(t->serial);
    for (size_t target = 0; target < f.cells.size(); ++target) {
      for (Triangle* t : f.cells) t->flags &= ~FLAG_MARK;
      bool found = MarkPath(f.cells[f.from], f.cells[target]);
      std::vector<int32_t> route;
      RouteFrom(&f, static_cast<int32_t>(target), &route);
      ASSERT_EQ(route.front(), f.from);
      ASSERT_EQ(route.back(), static_cast<int32_t>(target));
      std::sort(route.begin(), route.end());
      ASSERT_EQ(route, Marked(f)) << "target " << target << (found ? "" : " (MarkPath failed)");
    }
    for (size_t p = 0; p < f.cells.size(); ++p)
      ASSERT_EQ(f.cells[p]->serial, serials[p]) << "the searches borrow no field";
  }
}

// Passages open on one side only are followed the way MarkPath follows them,
// and cells cut off have no route.
TEST(FinishedMaze, UnreachedCellsAndOneWayPassages) {
  Maze m;
  ASSERT_NO_FATAL_FAILURE(Build("uniform", MazeStyle{}, &m));
  FinishedMaze& f = m.maze;
  int32_t root = f.from;
  // Close every passage, then open one from the root to a neighbour, on the
  // root's side only.
  for (size_t i = 0; i < f.cells.size(); ++i) f.open[i] = 0;
  int out = -1;
  for (int k = 0; k < 3 && out < 0; ++k)
    if (f.neighbors[3 * root + k] >= 0) out = k;
  ASSERT_GE(out, 0);
  f.open[root] = static_cast<uint8_t>(kOpenFlag[out]);
  int32_t next = f.neighbors[3 * root + out];
  for (size_t target = 0; target < f.cells.size(); ++target) {
    int32_t t = static_cast<int32_t>(target);
    std::vector<int32_t> route, back;
    RouteFrom(&f, t, &route);
    EXPECT_EQ(route.empty(), t != root && t != next) << target;
    EXPECT_EQ(ShortestRoute(f, root, t, &back), !route.empty()) << target;
    EXPECT_EQ(back, route) << target;
    EXPECT_FALSE(ShortestRoute(f, t, root, &back) && t != root) << "one way only: " << target;
  }
  std::vector<int32_t> route;
  RouteFrom(&f, static_cast<int32_t>(f.cells.size()), &route);
  EXPECT_TRUE(route.empty()) << "no cell";
  EXPECT_FALSE(ShortestRoute(f, -1, root, &route));
}

TEST(FinishedMaze, ShortestRoutesBetweenAnyTwoCells) {
  // In a braided maze a route read off the start's tree is not always the
  // shortest between two other cells; the search from the first is.
  for (double braid : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(braid);
    Maze m;
    MazeStyle style;
    style.braid = braid;
    ASSERT_NO_FATAL_FAILURE(Build("random", style, &m));
    const FinishedMaze& f = m.maze;
    int32_t n = static_cast<int32_t>(f.cells.size());
    for (int32_t a = 0; a < n; a += 37) {
      std::vector<int> steps = StepsFrom(f, a);
      for (int32_t b = 0; b < n; b += 11) {
        std::vector<int32_t> route;
        ASSERT_TRUE(ShortestRoute(f, a, b, &route)) << a << " " << b;
        EXPECT_EQ(route.front(), a);
        EXPECT_EQ(route.back(), b);
        EXPECT_TRUE(IsWalk(f, route)) << a << " " << b;
        EXPECT_EQ(static_cast<int>(route.size()), steps[b] + 1) << a << " " << b;
      }
    }
  }
}

TEST(FinishedMaze, StatsCountThePuzzle) {
  for (const StyleCase& c : kStyles) {
    SCOPED_TRACE(c.name);
    Maze m;
    ASSERT_NO_FATAL_FAILURE(Build("random", StyleOf(c), &m));
    const FinishedMaze& f = m.maze;
    // By the triangles' own fields: passages are open edges with a
    // neighbour, the route the marked cells.
    MazeStats want;
    want.cells = static_cast<long long>(f.cells.size());
    for (const Triangle* t : f.cells) {
      int passages = 0;
      bool off_route = false;
      for (int k = 0; k < 3; ++k) {
        if (!(t->flags & kOpenFlag[k]) || t->neighbor[k] == nullptr) continue;
        ++passages;
        off_route |= !(t->neighbor[k]->flags & FLAG_MARK);
      }
      want.dead_ends += passages == 1;
      if (!(t->flags & FLAG_MARK)) continue;
      ++want.solution_cells;
      want.decisions += off_route && !(t->flags & FLAG_GOAL);
    }
    MazeStats got;
    ASSERT_EQ(CountStats(f, &got), 0);
    EXPECT_EQ(got.cells, want.cells);
    EXPECT_EQ(got.dead_ends, want.dead_ends);
    EXPECT_EQ(got.solution_cells, want.solution_cells);
    EXPECT_EQ(got.decisions, want.decisions);
    EXPECT_GT(got.decisions, 0);
  }
}
