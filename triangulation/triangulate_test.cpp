#include "triangulation/triangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/point_list.h"
#include "core/random.h"
#include "points/grids.h"
#include "testing/run_binary.h"
#include "triangulation/triangle_tree.h"

namespace {

double Distance2(const Point* a, const Point* b) {
  double dx = a->x - b->x, dy = a->y - b->y;
  return dx * dx + dy * dy;
}

// The triangulation of a point list, with what it printed.
struct Mesh {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  std::string err;
  // Neither 0 nor 1, so a test that skipped Run can't pass for a success.
  int result = -1;
  ~Mesh() {
    // Triangles go first: freeing them also empties the lists held by their vertices, so the
    // points must still exist.
    FreeTriangles(&tree);
    FreePoints(&points);
  }
  void Run() {
    testing::internal::CaptureStderr();
    result = Triangulate(&tree, points, bounds);
    err = testing::internal::GetCapturedStderr();
  }
  Point* Add(double x, double y) {
    Point* p;
    AddPoint(&points, &p, x, y);
    return p;
  }
};

// Every triangle uses only input points and no edge shorter than sqrt(10).
void ExpectSoundTriangles(const Mesh& m, const char* name) {
  std::set<const Point*> inputs;
  for (const Point* p = m.points; p != nullptr; p = p->next) inputs.insert(p);
  for (const Triangle* t : TrianglesInOrder(m.tree)) {
    for (int i = 0; i < 3; ++i) {
      // The outer rectangle's corners are not in the list, so a triangle left hanging on one of
      // them fails here.
      ASSERT_TRUE(inputs.count(t->vertex[i])) << name;
      EXPECT_GE(Distance2(t->vertex[i], t->vertex[(i + 1) % 3]), 10.0) << name;
    }
  }
}

}  // namespace

TEST(Triangulate, EmptyListLeavesAnEmptyTree) {
  Mesh m;
  m.Run();
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.tree, nullptr);
  EXPECT_EQ(m.err, "");
}

TEST(Triangulate, SixteenPointGrid) {
  Mesh m;
  ASSERT_EQ(UniformGrid(&m.points, &m.bounds, 3, 3), 0);
  m.Run();
  EXPECT_EQ(m.result, 0);
  // Sixteen points bound 3 by 3 cells, and each cell is cut into two triangles: 9 * 2 = 18.
  EXPECT_EQ(CountTriangles(m.tree), 18u);
  for (Point* p = m.points; p != nullptr; p = p->next) EXPECT_NE(p->triangles, nullptr);
  ExpectSoundTriangles(m, "grid");
  EXPECT_EQ(m.err, "");
}

TEST(Triangulate, DroppedPoints) {
  // One point of 17 dropped near a vertex is more than 1 %: the warning;
  // a copy of a vertex is dropped without one.
  struct {
    const char* name;
    double x, y;  // added before the grid, so inserted after it
    std::string err;
  } cases[] = {
      {"2 units from a vertex of its triangle", 384, 290,
       "Dropped 1 of 17 points that lay within 3.16 units of another; use a larger rectangle "
       "with -x and -y, fewer points, or --cells\n"},
      {"a duplicate", 384, 288, ""},
      {"on the outer boundary's edge", 72 - 16, 400, ""},
  };
  for (const auto& c : cases) {
    Mesh m;
    Point* extra = m.Add(c.x, c.y);
    ASSERT_EQ(UniformGrid(&m.points, &m.bounds, 3, 3), 0);
    m.Run();
    EXPECT_EQ(m.result, 0) << c.name;
    EXPECT_EQ(extra->triangles, nullptr) << c.name;
    EXPECT_EQ(CountTriangles(m.tree), 18u) << c.name;
    EXPECT_EQ(m.err, c.err) << c.name;
  }
}

TEST(Triangulate, PointOutsideTheOuterRectangleIsReported) {
  Mesh m;
  ASSERT_EQ(UniformGrid(&m.points, &m.bounds, 3, 3), 0);
  m.Add(1000, -2.5);  // newest, so inserted first
  m.Run();
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.err, "No enclosing triangle for (1000, -2.5)\n");
  // Losing the outside point costs the grid nothing, although it was tried before the grid's
  // points.
  EXPECT_EQ(CountTriangles(m.tree), 18u);
}

TEST(Triangulate, RingsAndSpiralsUseTheirCentre) {
  // The centre is inserted first and lies exactly on the outer diagonal, so
  // it goes through the edge split; then the rays put points on edges.
  for (auto make : {CircularGrid, SpiralGrid}) {
    Mesh m;
    ASSERT_EQ(make(&m.points, &m.bounds, 3, 4), 0);
    m.Run();
    EXPECT_EQ(m.result, 0);
    EXPECT_NE(m.points->triangles, nullptr);  // the centre, newest point
    ExpectSoundTriangles(m, "ring");
    EXPECT_EQ(m.err, "");
  }
}

TEST(Triangulate, RandomPointsGiveADelaunayMesh) {
  // Points at least 4 apart: no flip is refused, so no vertex lies inside a
  // neighbour's circumcircle (up to rounding).
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Mesh m;
    Random random;
    SeedRandom(&random, seed);
    std::vector<Point*> kept;
    while (kept.size() < 150) {
      double x = 72 + NextRandom(&random) % 4680 / 10.0;
      double y = 72 + NextRandom(&random) % 6480 / 10.0;
      // Stays out of the mesh's list, so a rejected candidate leaves nothing to triangulate.
      Point probe{-1, x, y, nullptr, nullptr};
      bool near = false;
      // Squared distance 16 keeps every pair above the 10 that edges need.
      for (Point* q : kept) near |= Distance2(q, &probe) < 16;
      if (!near) kept.push_back(m.Add(x, y));
    }
    m.Run();
    ASSERT_EQ(m.result, 0);
    ExpectSoundTriangles(m, "random");
    for (Triangle* t : TrianglesInOrder(m.tree)) {
      for (int k = 0; k < 3; ++k) {
        Point* far;
        // Edges on the mesh's border have no triangle beyond them.
        if (FindNeighbor(t, t->vertex[k], &far) == nullptr) continue;
        double dx = far->x - t->cx, dy = far->y - t->cy;
        // Four points on one circle put far exactly on it, where rounding may fall either way; the
        // slack is relative, so r2 = 100 allows 1e-7.
        EXPECT_GE(dx * dx + dy * dy, t->r2 * (1 - 1e-9)) << "seed " << seed;
      }
    }
  }
}

TEST(Triangulate, SameInputSameTreeOrder) {
  // Records coordinates, not pointers, because each call allocates its own points. The sequence
  // also fixes the order of triangles and of the vertices within each.
  auto Signature = [](uint32_t seed) {
    Mesh m;
    Random random;
    SeedRandom(&random, seed);
    RandomGrid(&m.points, &m.bounds, 300, &random);
    UniformGrid(&m.points, &m.bounds, 5, 7);
    CircularGrid(&m.points, &m.bounds, 4, 9);
    m.Run();
    std::vector<double> sig;
    for (Triangle* t : TrianglesInOrder(m.tree))
      for (int i = 0; i < 3; ++i) {
        sig.push_back(t->vertex[i]->x);
        sig.push_back(t->vertex[i]->y);
      }
    return sig;
  };
  EXPECT_EQ(Signature(3), Signature(3));
  // Guards against a signature that ignores its input.
  EXPECT_NE(Signature(3), Signature(4));
}

TEST(Triangulate, KeysAscendInTheWalk) {
  Mesh m;
  ASSERT_EQ(TriangleGrid(&m.points, &m.bounds, 9, 9), 0);
  m.Run();
  std::vector<Triangle*> order = TrianglesInOrder(m.tree);
  // Neighbours in the walk may share a key, so equality passes.
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LE(order[i - 1]->key, order[i]->key);
}

TEST(Triangulate, EdgeSplitThatWouldMakeARefusedTriangleIsReported) {
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1 -c 5 200"), MakeScratchDir());
  EXPECT_EQ(r.status, 0);
  // Every report is two lines: the point, then the four corners around it;
  // the rings' inner points, crowded, end it with the warning.
  const std::string dense =
      "Dropped 232 of 1,001 points that lay within 3.16 units of another; use a larger "
      "rectangle with -x and -y, fewer points, or --cells\n";
  ASSERT_GE(r.err.size(), dense.size());
  EXPECT_EQ(r.err.substr(r.err.size() - dense.size()), dense);
  std::istringstream lines(r.err.substr(0, r.err.size() - dense.size()));
  std::string point, around;
  int reports = 0;
  while (std::getline(lines, point)) {
    ASSERT_TRUE(std::getline(lines, around)) << r.err;
    double v[10];
    char end;
    EXPECT_EQ(std::sscanf(point.c_str(), "Can not insert point (%lf, %lf%c", &v[0], &v[1], &end), 3)
        << point;
    EXPECT_EQ(
        std::sscanf(around.c_str(), "Contained in: (%lf, %lf), (%lf, %lf), (%lf, %lf), (%lf, %lf%c",
                    &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &end),
        9)
        << around;
    ++reports;
  }
  EXPECT_GT(reports, 0);
  EXPECT_NE(r.out.find("showpage"), std::string::npos);
}

// Through the program: one line at the end of the triangulation when more
// than 1 % of the points were dropped near a vertex without being its copy;
// copies are dropped without a word but counted in the line's figure.
TEST(Triangulate, CrowdedPointsAreToldInOneLine) {
  auto dropped = [](const char* n, const char* of) {
    return std::string("Dropped ") + n + " of " + of +
           " points that lay within 3.16 units of another; use a larger rectangle with -x and "
           "-y, fewer points, or --cells\n";
  };
  // Of the 99 points of -u 8 10: the 18 of its bottom and top rows,
  // exactly; and points a unit or so from two others.
  std::string copies;
  for (const char* y : {"72", "720"})
    for (const char* x : {"72", "130.5", "189", "247.5", "306", "364.5", "423", "481.5", "540"})
      copies += std::string(x) + " " + y + "\n";
  const std::string near1 = "190 201.6\n", near2 = near1 + "307 396\n";
  const struct {
    const char* name;
    std::string points;  // the point file beside -u 8 10, or none
    const char* args;
    std::string err;
  } cases[] = {
      {"a grid too dense for the default rectangle", "", "-d 1 -t 183 274",
       dropped("34,753", "50,508")},
      {"1 of 100 near: 1 %, not more", near1, "-d 1 -u 8 10 -i p.txt", ""},
      {"2 of 101 near", near2, "-d 1 -u 8 10 -i p.txt", dropped("2", "101")},
      {"18 copies of 117", copies, "-d 1 -u 8 10 -i p.txt", ""},
      {"18 copies and 1 near of 118", copies + near1, "-d 1 -u 8 10 -i p.txt", ""},
      {"18 copies and 2 near of 119", copies + near2, "-d 1 -u 8 10 -i p.txt",
       dropped("20", "119")},
      {"a grid twice: all copies", "", "-d 1 -u 10 10 -u 10 10", ""},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    if (!c.points.empty()) WriteFile(dir + "/p.txt", c.points);
    RunResult r = RunTrimazeBinary(SplitArgs(std::string(c.args) + " -o m.ps"), dir);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST(Triangulate, CopiesOfRandomPointsAreNotCrowding) {
  // Random points lie on a lattice, so copies come at any rectangle size;
  // here every point of the first list comes again, on a rectangle whose
  // lattice is wider than the reach: no near point, no warning.
  Mesh m;
  m.bounds = {0, 0, 20000, 20000};
  for (int copy = 0; copy < 2; ++copy) {
    Random random;
    SeedRandom(&random, 5);
    ASSERT_EQ(RandomGrid(&m.points, &m.bounds, 2000, &random), 0);
  }
  m.Run();
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.err, "");
  size_t kept = 0;
  for (const Point* p = m.points; p != nullptr; p = p->next) kept += p->triangles != nullptr;
  EXPECT_EQ(kept, 2000u);
}
