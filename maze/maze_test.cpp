#include "maze/maze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/point_list.h"
#include "core/random.h"
#include "maze/carve.h"
#include "points/grids.h"
#include "testing/fault_injection.h"
#include "testing/run_binary.h"
#include "triangulation/triangle_tree.h"
#include "triangulation/triangulate.h"

namespace {

struct Maze {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  std::vector<Triangle*> cells;
  FinishedMaze maze;
  std::string err;
  int result = -1;
  ~Maze() {
    FreeTriangles(&tree);
    FreePoints(&points);
  }
  void Build(uint32_t seed, const MazeStyle& style = MazeStyle{}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Triangulate(&tree, points, bounds), 0);
    Random random;
    SeedRandom(&random, seed);
    result = CreateMaze(tree, &random, style, &maze);
    err = testing::internal::GetCapturedStderr();
    cells = TrianglesInOrder(tree);
  }
  size_t IndexOf(const Triangle* t) const {
    for (size_t i = 0; i < cells.size(); ++i)
      if (cells[i] == t) return i;
    return cells.size();
  }
};

// Counts passages and walls and checks that they agree on both sides.
struct Census {
  size_t passages = 0, walls = 0, boundary_walls = 0;
};

Census Check(const Maze& m, const char* name) {
  Census c;
  for (size_t i = 0; i < m.cells.size(); ++i) {
    const Triangle* t = m.cells[i];
    for (int k = 0; k < 3; ++k) {
      const Triangle* n = t->neighbor[k];
      bool open = t->flags & kOpenFlag[k];
      bool wall = t->flags & kWallFlag[k];
      EXPECT_FALSE(open && wall) << name << ": an open edge is never drawn";
      if (n == nullptr) {
        EXPECT_FALSE(open) << name;
        c.boundary_walls += wall;
        c.walls += wall;
        continue;
      }
      int m_back = -1;
      for (int j = 0; j < 3; ++j)
        if (n->neighbor[j] == t) m_back = j;
      EXPECT_GE(m_back, 0) << name << ": neighbours link both ways";
      bool n_open = n->flags & kOpenFlag[m_back];
      bool n_wall = n->flags & kWallFlag[m_back];
      EXPECT_EQ(open, n_open) << name;
      if (open) {
        c.passages += 1;
        EXPECT_FALSE(n_wall) << name;
      } else {
        // Exactly one side draws it: the later one in array order.
        bool later = m.IndexOf(t) > m.IndexOf(n);
        EXPECT_EQ(wall, later) << name;
        EXPECT_EQ(n_wall, !later) << name;
        c.walls += wall;
      }
    }
  }
  c.passages /= 2;
  return c;
}

// Every cell is reached from the first through open edges.
size_t Reachable(const Maze& m) {
  std::set<const Triangle*> seen{m.cells[0]};
  std::vector<const Triangle*> stack{m.cells[0]};
  while (!stack.empty()) {
    const Triangle* t = stack.back();
    stack.pop_back();
    for (int k = 0; k < 3; ++k)
      if ((t->flags & kOpenFlag[k]) && seen.insert(t->neighbor[k]).second)
        stack.push_back(t->neighbor[k]);
  }
  return seen.size();
}

std::vector<Triangle*> Ends(const Maze& m) {
  std::vector<Triangle*> ends;
  for (Triangle* t : m.cells)
    if (t->flags & FLAG_END) ends.push_back(t);
  return ends;
}

double SumY(const Triangle* t) { return t->vertex[2]->y + t->vertex[1]->y + t->vertex[0]->y; }

}  // namespace

TEST(Maze, SixteenPointGrid) {
  Maze m;
  ASSERT_EQ(UniformGrid(&m.points, &m.bounds, 3, 3), 0);
  m.Build(42);
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(m.err, "");
  ASSERT_EQ(m.cells.size(), 18u);
  Census c = Check(m, "grid");
  EXPECT_EQ(c.passages, 17u);
  EXPECT_EQ(c.walls, 16u);
  EXPECT_EQ(c.boundary_walls, 12u);
  EXPECT_EQ(Reachable(m), 18u);

  // Start: among the bottom cells (smallest sy) the leftmost vertex 0; goal:
  // among the top cells the rightmost vertex 0.
  std::vector<Triangle*> ends = Ends(m);
  ASSERT_EQ(ends.size(), 2u);
  double low = 1e300, high = -1e300;
  for (Triangle* t : m.cells) {
    low = std::min(low, SumY(t));
    high = std::max(high, SumY(t));
  }
  Triangle* start = nullptr;
  Triangle* goal = nullptr;
  int bottoms = 0, tops = 0;
  for (Triangle* t : m.cells) {
    if (SumY(t) == low) {
      ++bottoms;
      if (start == nullptr || t->vertex[0]->x < start->vertex[0]->x) start = t;
    }
    if (SumY(t) == high) {
      ++tops;
      if (goal == nullptr || t->vertex[0]->x > goal->vertex[0]->x) goal = t;
    }
  }
  EXPECT_EQ(bottoms, 3);
  EXPECT_EQ(tops, 3);
  EXPECT_TRUE(start->flags & FLAG_END);
  EXPECT_TRUE(goal->flags & FLAG_END);
  EXPECT_TRUE(start->flags & FLAG_MARK);
  EXPECT_TRUE(goal->flags & FLAG_MARK);
}

TEST(Maze, SpanningTreeAndSolutionChainOnManyMeshes) {
  struct {
    const char* name;
    int (*make)(Point**, Bounds*, int, int);
    int a, b;
  } shapes[] = {
      {"uniform", UniformGrid, 9, 11},   {"triangle", TriangleGrid, 8, 7}, {"blob", BlobGrid, 7, 7},
      {"circular", CircularGrid, 5, 14}, {"spiral", SpiralGrid, 11, 6},
  };
  for (const auto& shape : shapes) {
    for (uint32_t seed : {1u, 2u, 3u, 99u, 123456u}) {
      Maze m;
      ASSERT_EQ(shape.make(&m.points, &m.bounds, shape.a, shape.b), 0);
      Random random;
      SeedRandom(&random, seed);
      RandomGrid(&m.points, &m.bounds, 40, &random);
      m.Build(seed);
      ASSERT_EQ(m.result, 0) << shape.name << " " << seed << "\n" << m.err;
      Census c = Check(m, shape.name);
      EXPECT_EQ(c.passages, m.cells.size() - 1) << shape.name << " " << seed;
      EXPECT_EQ(Reachable(m), m.cells.size()) << shape.name << " " << seed;

      // The marked cells form one chain from start to goal.
      std::vector<Triangle*> ends = Ends(m);
      ASSERT_EQ(ends.size(), 2u);
      std::set<const Triangle*> marked;
      for (Triangle* t : m.cells)
        if (t->flags & FLAG_MARK) marked.insert(t);
      ASSERT_TRUE(marked.count(ends[0]) && marked.count(ends[1]));
      for (const Triangle* t : marked) {
        int links = 0;
        for (int k = 0; k < 3; ++k)
          links += (t->flags & kOpenFlag[k]) && marked.count(t->neighbor[k]);
        EXPECT_EQ(links, (t->flags & FLAG_END) ? 1 : 2) << shape.name << " " << seed;
      }
    }
  }
}

// The other carvings on the same meshes: a spanning tree of all cells.
TEST(Maze, EveryCarvingMakesASpanningTree) {
  for (CarveStyle style : {CarveStyle::kBacktrack, CarveStyle::kPrim, CarveStyle::kWilson}) {
    const struct {
      int (*make)(Point**, Bounds*, int, int);
      int a, b;
    } shapes[] = {{UniformGrid, 9, 11}, {BlobGrid, 7, 7}, {CircularGrid, 5, 14}};
    for (const auto& shape : shapes) {
      for (uint32_t seed : {1u, 99u}) {
        Maze m;
        ASSERT_EQ(shape.make(&m.points, &m.bounds, shape.a, shape.b), 0);
        MazeStyle carving;
        carving.carve = style;
        m.Build(seed, carving);
        ASSERT_EQ(m.result, 0) << m.err;
        EXPECT_EQ(Check(m, "grown").passages, m.cells.size() - 1);
        EXPECT_EQ(Reachable(m), m.cells.size());
      }
    }
  }
}

TEST(Maze, SameSeedSamePassages) {
  auto Flags = [](uint32_t seed) {
    Maze m;
    UniformGrid(&m.points, &m.bounds, 12, 12);
    m.Build(seed);
    std::vector<uint32_t> flags;
    for (Triangle* t : m.cells) flags.push_back(t->flags);
    return flags;
  };
  EXPECT_EQ(Flags(5), Flags(5));
  EXPECT_NE(Flags(5), Flags(6));
}

TEST(Maze, TooFewCells) {
  struct {
    const char* args;
    const char* err;
  } cases[] = {
      {"-d 5", "nodes = 0, need at least 3\nError creating maze\n"},
      {"-d 5 -i two.txt", "nodes = 2, need at least 3\nError creating maze\n"},
  };
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/two.txt", "100 100 200 100 200 200 100 200");  // a square: two cells
  for (const auto& c : cases) {
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir);
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.status, 1) << c.args;
  }
}

TEST(Maze, ThreeCellsAreEnough) {
  Maze m;
  for (auto xy : {std::pair<double, double>{100, 100}, {300, 100}, {200, 300}, {200, 170}})
    AddPoint(&m.points, nullptr, xy.first, xy.second);
  m.Build(1);
  ASSERT_EQ(m.cells.size(), 3u);
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(Check(m, "three").passages, 2u);
}

// Records for hand-made meshes, filed with MakeTriangle.
struct HandMesh : Maze {
  Point* P(double x, double y) {
    Point* p;
    AddPoint(&points, &p, x, y);
    return p;
  }
  Triangle* T(Point* a, Point* b, Point* c) {
    Triangle* t;
    EXPECT_EQ(MakeTriangle(&tree, &t, a, b, c), 0);
    EXPECT_NE(t, nullptr);
    return t;
  }
  void Create(uint32_t seed, const MazeStyle& style = MazeStyle{}) {
    Random random;
    SeedRandom(&random, seed);
    testing::internal::CaptureStderr();
    result = CreateMaze(tree, &random, style, &maze);
    err = testing::internal::GetCapturedStderr();
    cells = TrianglesInOrder(tree);
  }
};

TEST(Maze, WhenOnlyTheFirstCellIsWideEnoughAllCellsCompete) {
  // A column of cells 4 units wide, and below it one wide cell with the
  // smallest key, so it is array[0]. No other cell passes the thinness
  // test, so every cell competes: the wide one is the lowest, the column's
  // top cell the highest, and the route joins them.
  HandMesh m;
  std::vector<Point*> left, right;
  for (int i = 0; i < 6; ++i) {
    left.push_back(m.P(0, 10 * i));
    right.push_back(m.P(4, 10 * i + 5));
  }
  Triangle* wide = m.T(left[0], right[0], m.P(-20, -20));
  Triangle* top = nullptr;
  for (int i = 0; i + 1 < 6; ++i) {
    m.T(left[i], right[i], left[i + 1]);
    top = m.T(right[i], left[i + 1], right[i + 1]);
  }
  m.Create(1);
  ASSERT_EQ(m.result, 0) << m.err;
  ASSERT_EQ(m.cells[0], wide);
  EXPECT_EQ(m.err, "");
  for (Triangle* t : m.cells) {
    EXPECT_EQ((t->flags & FLAG_END) != 0, t == wide || t == top);
    EXPECT_EQ((t->flags & FLAG_GOAL) != 0, t == top);
  }
  // The column is a chain: the route is every cell.
  for (Triangle* t : m.cells) EXPECT_TRUE(t->flags & FLAG_MARK);
}

TEST(Maze, EveryPlacePassesOverThinCellsUnlessAllAreThin) {
  // The column of 4-unit cells over one wide first cell, as above, with or
  // without a wide cell against the column's top right. With it, only the
  // two wide cells compete for any place; without it, every cell does.
  struct Case {
    bool wide_top;
    Place start, goal;
    const char* want_start;  // "first", "extra", "top" (the column's top
    const char* want_goal;   // cell) or "point" (the cell around (2, 30))
  } cases[] = {
      {true, {PlaceKind::kLeft}, {PlaceKind::kRight}, "first", "extra"},
      {true, {PlaceKind::kTop}, {PlaceKind::kBottom}, "extra", "first"},
      {true, {PlaceKind::kPoint, 2, 30}, {PlaceKind::kBottom}, "extra", "first"},
      {true, {PlaceKind::kTopRight}, {PlaceKind::kBottomLeft}, "extra", "first"},
      {false, {PlaceKind::kLeft}, {PlaceKind::kRight}, "first", "top"},
      {false, {PlaceKind::kPoint, 2, 30}, {PlaceKind::kBottom}, "point", "first"},
      {false, {PlaceKind::kTop}, {PlaceKind::kBottom}, "top", "first"},
  };
  for (const Case& c : cases) {
    HandMesh m;
    std::vector<Point*> left, right;
    for (int i = 0; i < 6; ++i) {
      left.push_back(m.P(0, 10 * i));
      right.push_back(m.P(4, 10 * i + 5));
    }
    std::map<std::string, Triangle*> named;
    named["first"] = m.T(left[0], right[0], m.P(-20, -20));
    for (int i = 0; i + 1 < 6; ++i) {
      m.T(left[i], right[i], left[i + 1]);
      Triangle* t = m.T(right[i], left[i + 1], right[i + 1]);
      named[i == 2 ? "point" : "top"] = t;
    }
    if (c.wide_top) named["extra"] = m.T(right[4], right[5], m.P(30, 50));
    MazeStyle style;
    style.start = c.start;
    style.goal = c.goal;
    style.rectangle = {-20, -20, 30, 55};
    m.Create(1, style);
    ASSERT_EQ(m.result, 0) << m.err;
    ASSERT_EQ(m.cells[0], named["first"]);
    Triangle* start = named[c.want_start];
    Triangle* goal = named[c.want_goal];
    for (Triangle* t : m.cells) {
      EXPECT_EQ((t->flags & FLAG_END) != 0, t == start || t == goal)
          << c.want_start << " " << c.want_goal;
      EXPECT_EQ((t->flags & FLAG_GOAL) != 0, t == goal) << c.want_start << " " << c.want_goal;
    }
    EXPECT_TRUE(start->flags & FLAG_MARK);
    EXPECT_TRUE(goal->flags & FLAG_MARK);
  }
}

TEST(Maze, PlacesOfOneCellCarveNothing) {
  HandMesh m;
  Point* a = m.P(0, 0);
  Point* b = m.P(100, 0);
  Point* c = m.P(100, 100);
  Point* d = m.P(0, 100);
  Point* e = m.P(50, 50);
  m.T(a, b, e);
  m.T(b, c, e);
  m.T(c, d, e);
  m.T(d, a, e);
  MazeStyle style;
  // The point lies in the lowest cell.
  style.start = {PlaceKind::kPoint, 50, 10};
  style.goal = {PlaceKind::kBottom};
  style.rectangle = {0, 0, 100, 100};
  m.Create(1, style);
  EXPECT_EQ(m.result, kSameEnds);
  for (Triangle* t : m.cells)
    EXPECT_EQ(t->flags & (FLAG_END | FLAG_OPEN0 | FLAG_OPEN1 | FLAG_OPEN2), 0u);
}

TEST(Maze, EndTiesGoToTheOuterFirstVertex) {
  // A strip: up cells with sy 30, down cells with sy 60, in key order
  // u0 d0 u1 d1 u2 d2.
  HandMesh m;
  std::vector<Point*> b, t;
  for (int i = 0; i < 4; ++i) {
    b.push_back(m.P(20 * i, 0));
    t.push_back(m.P(20 * i + 10, 30));
  }
  Triangle* u0 = m.T(b[1], b[0], t[0]);  // vertex 0 at x 20
  m.T(b[1], b[2], t[1]);                 // x 20 again: a tie, not smaller
  m.T(b[3], b[2], t[2]);                 // x 60
  m.T(t[0], b[1], t[1]);                 // x 10
  Triangle* d1 = m.T(t[2], b[2], t[1]);  // x 50
  m.T(t[2], b[3], t[3]);                 // x 50 again: a tie, not larger
  m.Create(7);
  ASSERT_EQ(m.result, 0) << m.err;
  std::vector<Triangle*> ends = Ends(m);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0], u0);
  EXPECT_EQ(ends[1], d1);
}

TEST(Maze, MeshesThatFallApart) {
  struct {
    const char* name;
    const char* points;
    const char* err;
  } cases[] = {
      {"a lone triangle", "100 100 140 100 120 140\n900 900 940 900 920 940 900 940\n",
       "Detached triangle (120, 140), (140, 100), (100, 100)\nError creating maze\n"},
      {"two groups", "100 100 140 100 100 140 140 140\n900 900 940 900 920 940 900 940\n",
       "Maze cells fall into 2 separate groups\nError creating maze\n"},
  };
  for (const char* style : {"sweep", "backtrack", "prim", "wilson"}) {
    for (const auto& c : cases) {
      std::string dir = MakeScratchDir();
      WriteFile(dir + "/points.txt", c.points);
      RunResult r = RunTrimazeBinary(
          SplitArgs(std::string("-d 1 -x 0 1000 -y 0 1000 -i points.txt --carve ") + style), dir);
      EXPECT_EQ(r.err, c.err) << c.name << ", " << style;
      EXPECT_EQ(r.out, "") << c.name << ", " << style;
      EXPECT_EQ(r.status, 1) << c.name << ", " << style;
    }
  }
}

// The marked cells of a braided maze are a route from start to goal through
// open passages, and no route is shorter: breadth first from the start, the
// goal is as many steps away as the route has cells less one. Searching
// again finds the record's solution, and from the goal a route as long.
TEST(Maze, BraidedMazesMarkAShortestRoute) {
  for (CarveStyle style : {CarveStyle::kSweep, CarveStyle::kBacktrack, CarveStyle::kWilson})
    for (double braid : {0.2, 0.6, 1.0})
      for (uint32_t seed : {4u, 5u, 6u}) {
        Maze m;
        ASSERT_EQ(TriangleGrid(&m.points, &m.bounds, 16, 20), 0);
        MazeStyle s;
        s.carve = style;
        s.braid = braid;
        m.Build(seed, s);
        ASSERT_EQ(m.result, 0) << m.err;
        Census c = Check(m, "braided");
        EXPECT_GT(c.passages, m.cells.size() - 1) << "braiding makes loops";
        std::vector<Triangle*> ends = Ends(m);
        ASSERT_EQ(ends.size(), 2u);
        std::map<const Triangle*, int> steps{{ends[0], 0}};
        std::vector<const Triangle*> queue{ends[0]};
        for (size_t i = 0; i < queue.size(); ++i)
          for (int k = 0; k < 3; ++k)
            if ((queue[i]->flags & kOpenFlag[k]) && steps.count(queue[i]->neighbor[k]) == 0) {
              steps[queue[i]->neighbor[k]] = steps[queue[i]] + 1;
              queue.push_back(queue[i]->neighbor[k]);
            }
        ASSERT_EQ(steps.size(), m.cells.size());
        std::vector<Triangle*> route;
        for (Triangle* t : m.cells)
          if (t->flags & FLAG_MARK) route.push_back(t);
        EXPECT_EQ(static_cast<int>(route.size()), steps[ends[1]] + 1);
        // A chain: every marked cell, the ends aside, has two marked
        // neighbours through passages, the ends one.
        std::set<const Triangle*> marked(route.begin(), route.end());
        for (const Triangle* t : route) {
          int links = 0;
          for (int k = 0; k < 3; ++k)
            links += (t->flags & kOpenFlag[k]) && marked.count(t->neighbor[k]);
          EXPECT_EQ(links, (t->flags & FLAG_END) ? 1 : 2);
        }
        std::vector<int32_t> again;
        ASSERT_TRUE(ShortestRoute(m.maze, m.maze.start, m.maze.goal, &again));
        EXPECT_EQ(again, m.maze.solution);
        ASSERT_TRUE(ShortestRoute(m.maze, m.maze.goal, m.maze.start, &again));
        EXPECT_EQ(again.size(), route.size());
      }
}

TEST(MarkPath, LongRouteWithDeadEndsNeedsNoDeepRecursion) {
  // 250,000 route cells, each with a dead end tried first (edge 0) and the
  // next route cell on edge 1: 500,000 cells, built directly as records.
  const size_t route = 250000;
  std::vector<Triangle> cells(2 * route);
  for (Triangle& t : cells) t = Triangle{};
  for (size_t i = 0; i < route; ++i) {
    Triangle* r = &cells[i];
    Triangle* dead = &cells[route + i];
    r->neighbor[0] = dead;
    dead->neighbor[0] = r;
    r->flags |= FLAG_OPEN0;
    dead->flags |= FLAG_OPEN0;
    if (i + 1 < route) {
      Triangle* next = &cells[i + 1];
      r->neighbor[1] = next;
      next->neighbor[2] = r;
      r->flags |= FLAG_OPEN1;
      next->flags |= FLAG_OPEN2;
    }
  }
  ASSERT_TRUE(MarkPath(&cells[0], &cells[route - 1]));
  size_t marked_route = 0, marked_dead = 0;
  for (size_t i = 0; i < route; ++i) {
    marked_route += (cells[i].flags & FLAG_MARK) != 0;
    marked_dead += (cells[route + i].flags & FLAG_MARK) != 0;
  }
  EXPECT_EQ(marked_route, route);
  EXPECT_EQ(marked_dead, 0u);

  // No route to a cell that is not connected: every mark is taken back.
  for (Triangle& t : cells) t.flags &= ~FLAG_MARK;
  Triangle island{};
  EXPECT_FALSE(MarkPath(&cells[0], &island));
  for (const Triangle& t : cells) ASSERT_FALSE(t.flags & FLAG_MARK);
  EXPECT_FALSE(MarkPath(nullptr, &island));
}

TEST(Maze, OneWayPassagesCanLeaveNoRoute) {
  // Three overlapping cells on one edge link to each other one way only, so
  // a passage can be open from one side alone and the goal unreachable.
  HandMesh m;
  Point* a = m.P(0, 0);
  Point* b = m.P(10, 0);
  m.T(a, b, m.P(5, -10));
  m.T(a, b, m.P(5, 10));
  m.T(a, b, m.P(5, 20));
  m.Create(3);
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.err, "No path from start to end\n");
  for (Triangle* t : m.cells) EXPECT_FALSE(t->flags & FLAG_MARK);
  EXPECT_EQ(Ends(m).size(), 2u);
}

namespace {

// The neighbour on edge k by the vertex lists themselves: of the triangles
// other than t in both lists, the last one in the list of the edge's first
// point.
const Triangle* ListNeighbor(const Triangle* t, int k) {
  const Point* a = t->vertex[EdgeTable.first[k]];
  const Point* b = t->vertex[EdgeTable.second[k]];
  const Triangle* found = nullptr;
  for (const TriangleRef* ra = a->triangles; ra != nullptr; ra = ra->next) {
    if (ra->triangle == t) continue;
    for (const TriangleRef* rb = b->triangles; rb != nullptr; rb = rb->next)
      if (rb->triangle == ra->triangle) found = ra->triangle;
  }
  return found;
}

}  // namespace

TEST(Maze, StackedCellsLinkAsTheirVertexListsSay) {
  // Cells stacked on one edge, made in both orientations, so that an edge has
  // many candidates and the lists' order picks one. A few keep every list
  // short; thirty make the edge's lists longer than the linking copies out.
  for (int count : {3, 30}) {
    HandMesh m;
    Point* a = m.P(0, 0);
    Point* b = m.P(10, 0);
    for (int i = 0; i < count; ++i) {
      Point* apex = m.P(5, 10.0 * (i + 1));
      if (i % 2 == 0)
        m.T(a, b, apex);
      else
        m.T(b, a, apex);
    }
    m.Create(5);
    ASSERT_EQ(m.cells.size(), static_cast<size_t>(count));
    for (const Triangle* t : m.cells)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(t->neighbor[k], ListNeighbor(t, k)) << count;
  }
}

namespace {

// The walls as one sweep in array order leaves them: each cell draws its
// closed edges and takes the wall off every edge of the neighbour there that
// links back to it. Returns the wall bits by cell.
std::vector<uint32_t> SweptWalls(const std::vector<Triangle*>& cells) {
  std::map<const Triangle*, uint32_t> flags;
  for (const Triangle* t : cells) flags[t] = t->flags & ~(FLAG_WALL0 | FLAG_WALL1 | FLAG_WALL2);
  for (const Triangle* t : cells) {
    for (int k = 0; k < 3; ++k) {
      if (flags[t] & kOpenFlag[k]) continue;
      flags[t] |= kWallFlag[k];
      const Triangle* n = t->neighbor[k];
      if (n == nullptr) continue;
      for (int m = 0; m < 3; ++m)
        if (n->neighbor[m] == t) flags[n] &= ~kWallFlag[m];
    }
  }
  std::vector<uint32_t> walls;
  for (const Triangle* t : cells)
    walls.push_back(flags[t] & (FLAG_WALL0 | FLAG_WALL1 | FLAG_WALL2));
  return walls;
}

std::vector<uint32_t> WallsOf(const std::vector<Triangle*>& cells) {
  std::vector<uint32_t> walls;
  for (const Triangle* t : cells)
    walls.push_back(t->flags & (FLAG_WALL0 | FLAG_WALL1 | FLAG_WALL2));
  return walls;
}

}  // namespace

TEST(Maze, WallsAreThoseOfASweepInArrayOrder) {
  // Overlapping cells, where links and passages can run one way only, and a
  // mesh large enough to get its walls in ranges side by side.
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    // Twins on a b c: the newer links to the older on all three edges, the
    // older back on a c alone (a b and b c lead to older cells), so their
    // one passage leaves two closed edges on the newer cell with nothing
    // closed on the other side: the newer one draws both.
    HandMesh m;
    Point* a = m.P(0, 0);
    Point* b = m.P(10, 0);
    Point* c = m.P(5, 10);
    Triangle* older = m.T(a, b, c);
    m.T(a, b, m.P(5, -10));
    m.T(b, c, m.P(15, 10));
    Triangle* newer = m.T(b, c, a);
    m.Create(seed);
    ASSERT_EQ(m.result, 0) << m.err;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(newer->neighbor[k], older);
    EXPECT_EQ(WallsOf(m.cells), SweptWalls(m.cells)) << "twins, seed " << seed;
    for (int count : {3, 8, 30}) {
      // Cells on one edge, in both orientations, their apexes on four
      // points: many share all three points.
      HandMesh s;
      Point* p = s.P(0, 0);
      Point* q = s.P(10, 0);
      Point* apexes[] = {s.P(5, 10), s.P(4, -10), s.P(6, 20), s.P(5, -20)};
      for (int i = 0; i < count; ++i) {
        Point* apex = apexes[(i * 7 + seed) % 4];
        if (i % 3 == 0)
          s.T(p, q, apex);
        else
          s.T(q, p, apex);
      }
      s.Create(seed);
      ASSERT_EQ(s.result, 0) << s.err;
      EXPECT_EQ(WallsOf(s.cells), SweptWalls(s.cells)) << count << " cells, seed " << seed;
    }
  }
  Maze m;
  m.bounds = {0, 0, 1000, 1000};
  UniformGrid(&m.points, &m.bounds, 182, 182);
  m.Build(3);
  ASSERT_EQ(m.result, 0);
  ASSERT_GT(m.cells.size(), 65536u);
  EXPECT_EQ(WallsOf(m.cells), SweptWalls(m.cells));
}

TEST(Maze, RunsOutOfMemoryAtEveryAllocationInTurn) {
  // Memory runs out at the first allocation, then the second, and so on:
  // every time the result is 1 without a message and an empty record, until
  // enough are allowed and the maze is the one made without a limit.
  Maze want;
  UniformGrid(&want.points, &want.bounds, 12, 9);
  want.Build(5);
  ASSERT_EQ(want.result, 0);
  std::vector<uint32_t> flags;
  for (const Triangle* t : want.cells) flags.push_back(t->flags);

  Maze m;
  UniformGrid(&m.points, &m.bounds, 12, 9);
  m.Build(5);
  // Standard error is captured while every allocation succeeds.
  testing::internal::CaptureStderr();
  long failures = FailEachAllocationInTurn(
      [&] {
        Random random;
        SeedRandom(&random, 5);
        return CreateMaze(m.tree, &random, MazeStyle{}, &m.maze);
      },
      [&](long n) {
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << n;
        EXPECT_TRUE(m.maze.cells.empty() && m.maze.solution.empty()) << n;
        testing::internal::CaptureStderr();
      });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_GT(failures, 3);  // the work arrays, the carving's and the route's
  std::vector<uint32_t> got;
  for (const Triangle* t : m.cells) got.push_back(t->flags);
  EXPECT_EQ(got, flags);
  EXPECT_EQ(m.maze.solution, want.maze.solution);
}

TEST(Maze, EndsOfALargeMeshFollowTheRule) {
  // A mesh large enough to be linked in ranges side by side: the lowest
  // cells (equal sums of heights along the bottom row) lie all over the
  // in-order, and the first of them with the leftmost vertex 0 must still
  // win, as must the rightmost of the top row.
  Maze m;
  m.bounds = {0, 0, 1000, 1000};
  UniformGrid(&m.points, &m.bounds, 182, 182);
  m.Build(3);
  ASSERT_EQ(m.result, 0);
  ASSERT_GT(m.cells.size(), 65536u);
  auto sum_y = [](const Triangle* t) {
    return t->vertex[0]->y + t->vertex[1]->y + t->vertex[2]->y;
  };
  auto thin = [](const Triangle* t) {
    double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
    for (const Point* v : t->vertex) {
      minx = std::min(minx, v->x), maxx = std::max(maxx, v->x);
      miny = std::min(miny, v->y), maxy = std::max(maxy, v->y);
    }
    return !(maxx - minx >= kThinCell && maxy - miny >= kThinCell);
  };
  const Triangle* start = m.cells[0];
  const Triangle* goal = m.cells[0];
  for (size_t i = 1; i < m.cells.size(); ++i) {
    const Triangle* t = m.cells[i];
    if (thin(t)) continue;
    if (sum_y(t) < sum_y(start) ||
        (sum_y(t) == sum_y(start) && t->vertex[0]->x < start->vertex[0]->x))
      start = t;
    if (sum_y(t) > sum_y(goal) || (sum_y(t) == sum_y(goal) && t->vertex[0]->x > goal->vertex[0]->x))
      goal = t;
  }
  std::vector<const Triangle*> ends;
  for (const Triangle* t : m.cells)
    if (t->flags & FLAG_END) ends.push_back(t);
  EXPECT_EQ(
      ends,
      (std::vector<const Triangle*>{
          std::min(start, goal, [&](auto a, auto b) { return m.IndexOf(a) < m.IndexOf(b); }),
          std::max(start, goal, [&](auto a, auto b) { return m.IndexOf(a) < m.IndexOf(b); })}));
}

namespace {

// The carving as a plain union-find that hangs T's root under N's: the
// order of draws and merges every maze depends on.
struct Carved {
  std::vector<uint8_t> open;
  int32_t root = -1;
  uint32_t state = 0;  // the generator's, after
};

Carved CarveByTheRule(const std::vector<int32_t>& neighbors, uint32_t seed) {
  size_t n = neighbors.size() / 3;
  Carved c;
  c.open.assign(n, 0);
  std::vector<int32_t> parent(n), order(n);
  for (size_t i = 0; i < n; ++i) parent[i] = order[i] = static_cast<int32_t>(i);
  auto find = [&](int32_t i) {
    while (parent[i] != i) i = parent[i];
    return i;
  };
  Random random;
  SeedRandom(&random, seed);
  auto below = [&] {
    size_t r = static_cast<size_t>(NextRandom(&random));
    return r < n ? r : r % n;
  };
  size_t components = n;
  while (components > 1) {
    for (size_t s = 0; s < 4 * n; ++s) {
      size_t a = below(), b = below();
      while (b == a) b = below();
      std::swap(order[a], order[b]);
    }
    for (int32_t t : order) {
      const int32_t* nb = &neighbors[3 * static_cast<size_t>(t)];
      for (int attempt = 0; attempt < 3; ++attempt) {
        int k = NextRandom(&random) % 3;
        while (nb[k] < 0) k = NextRandom(&random) % 3;
        int32_t rt = find(t), rn = find(nb[k]);
        if (rt == rn) continue;
        parent[rt] = rn;
        --components;
        c.open[t] |= kOpenFlag[k];
        const int32_t* back = &neighbors[3 * static_cast<size_t>(nb[k])];
        for (int m = 0; m < 3; ++m)
          if (back[m] == t) {
            c.open[nb[k]] |= kOpenFlag[m];
            break;
          }
        break;
      }
    }
  }
  c.root = find(0);
  c.state = random.state;
  return c;
}

}  // namespace

TEST(Carve, DrawsAndMergesAsThePlainRule) {
  // Small meshes and one large enough for the groups to be counted beside
  // the first shuffle; the passages, the root every serial gets and the
  // generator's state afterwards all as the plain rule has them.
  for (int side : {6, 31, 190}) {
    Maze m;
    m.bounds = {0, 0, 1000, 1000};
    ASSERT_EQ(UniformGrid(&m.points, &m.bounds, side, side), 0);
    m.Build(1);  // links the neighbours
    ASSERT_EQ(m.result, 0);
    std::map<const Triangle*, int32_t> index;
    for (size_t i = 0; i < m.cells.size(); ++i) index[m.cells[i]] = static_cast<int32_t>(i);
    std::vector<int32_t> neighbors;
    for (const Triangle* t : m.cells)
      for (const Triangle* nb : t->neighbor) neighbors.push_back(nb ? index[nb] : -1);
    for (uint32_t seed : {1u, 77u}) {
      Carved want = CarveByTheRule(neighbors, seed);
      std::vector<uint8_t> open(m.cells.size(), 0);
      int32_t root = -1;
      Random random;
      SeedRandom(&random, seed);
      ASSERT_EQ(CarvePassages(m.cells.data(), m.cells.size(), neighbors.data(), open.data(), &root,
                              &random),
                0);
      EXPECT_EQ(open, want.open) << side << " " << seed;
      EXPECT_EQ(root, want.root) << side << " " << seed;
      EXPECT_EQ(random.state, want.state) << side << " " << seed;
    }
  }
}
