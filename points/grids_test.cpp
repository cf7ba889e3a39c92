/*
 * Runs the grid generators on the default rectangle, 72 to 540 by 72 to 720, and checks the points
 * they push. Each test starts with an empty list and its own bounds, and frees the list at the
 * end, so the tests do not depend on each other. New points go to the head, so the first point
 * added is the last one read, and the index arithmetic counts down from the end. Coordinates are
 * compared exactly where the arithmetic must match to the last bit, and within a tolerance where
 * the expected value is computed another way.
 */
#include "points/grids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/exact_trig.h"
#include "core/point_list.h"
#include "core/random.h"

namespace {

struct XY {
  double x, y;
};

// The list from its head (newest point first).
std::vector<XY> Collect(Point* list) {
  // Copies the coordinates, so the result stays usable after the list is freed. The list remains
  // the caller's to free.
  std::vector<XY> points;
  for (Point* p = list; p != nullptr; p = p->next) points.push_back({p->x, p->y});
  return points;
}

using Generator = int (*)(Point**, Bounds*, int, int);

// Gives RandomGrid the two-count signature the table needs and ignores the second count. The table
// checks how many points appear, not where they lie.
int RandomPoints(Point** points, Bounds* bounds, int n, int) {
  Random random;
  return RandomGrid(points, bounds, n, &random);
}

}  // namespace

// Expected counts follow from the loops: uniform 10x12 gives 11 * 13 = 143, and circular 4x12
// gives 4 * 12 plus the centre, 49. Triangle 6x5 has four even columns of 5 and three odd ones of
// 6, which makes 38.
TEST(Grids, CountsAndRangeChecks) {
  struct {
    const char* name;
    Generator make;
    int a, b;
    size_t count;  // 0: refused
  } cases[] = {
      {"uniform 3x3", UniformGrid, 3, 3, 16},
      {"uniform 10x12", UniformGrid, 10, 12, 143},
      {"uniform 2x3", UniformGrid, 2, 3, 0},
      {"uniform 3x-1", UniformGrid, 3, -1, 0},
      {"triangle 3x3", TriangleGrid, 3, 3, 14},
      {"triangle 6x5", TriangleGrid, 6, 5, 38},
      {"triangle 3x2", TriangleGrid, 3, 2, 0},
      {"blob 4x4", BlobGrid, 4, 4, 25},
      {"blob 2x9", BlobGrid, 2, 9, 0},
      {"circular 3x4", CircularGrid, 3, 4, 13},
      {"circular 4x12", CircularGrid, 4, 12, 49},
      {"circular 3x2", CircularGrid, 3, 2, 0},
      {"spiral 8x5", SpiralGrid, 8, 5, 41},
      {"spiral 2x5", SpiralGrid, 2, 5, 0},
      {"random 3", RandomPoints, 3, 0, 3},
      {"random 200", RandomPoints, 200, 0, 200},
      {"random 2", RandomPoints, 2, 0, 0},
  };
  for (const auto& c : cases) {
    Point* list = nullptr;
    Bounds b = kDefaultBounds;
    int result = c.make(&list, &b, c.a, c.b);
    // A refusal must show in both ways, a non-zero result and an empty list; a success must return
    // 0.
    EXPECT_EQ(result != 0, c.count == 0) << c.name;
    EXPECT_EQ(Collect(list).size(), c.count) << c.name;
    FreePoints(&list);
  }
}

TEST(Grids, UniformOnTheDefaultRectangle) {
  Point* list = nullptr;
  Bounds b = kDefaultBounds;
  ASSERT_EQ(UniformGrid(&list, &b, 3, 3), 0);
  std::vector<XY> points = Collect(list);
  // Stops the test here on a wrong size, since the fixed indexes below would otherwise run outside
  // the vector.
  ASSERT_EQ(points.size(), 16u);
  // Oldest last: the first point added is (72, 72), the last (540, 720).
  EXPECT_EQ(points.back().x, 72);
  EXPECT_EQ(points.back().y, 72);
  EXPECT_EQ(points.front().x, 540);
  EXPECT_EQ(points.front().y, 720);
  const double xs[] = {72, 228, 384, 540};
  const double ys[] = {72, 288, 504, 720};
  // Column i, row j was added as number i * 4 + j, counting from 0. For i = 1, j = 2 that is
  // number 6, found at index 9, and it must be (228, 504).
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const XY& p = points[15 - (i * 4 + j)];
      EXPECT_EQ(p.x, xs[i]);
      EXPECT_EQ(p.y, ys[j]);
    }
  FreePoints(&list);
}

TEST(Grids, TriangleColumnsAlternate) {
  Point* list = nullptr;
  Bounds b = kDefaultBounds;
  ASSERT_EQ(TriangleGrid(&list, &b, 3, 3), 0);
  std::vector<XY> points = Collect(list);
  std::vector<XY> expected;
  for (double x : {72.0, 228.0, 384.0, 540.0}) {
    // These are columns 1 and 3, which hold a point on every row line. Columns 0 and 2 are shifted
    // by half a row, 108, and hold three.
    bool odd = x == 228 || x == 540;
    if (odd)
      for (double y : {72.0, 288.0, 504.0, 720.0}) expected.push_back({x, y});
    else
      for (double y : {180.0, 396.0, 612.0}) expected.push_back({x, y});
  }
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // The expected points are in the order of adding, so the list is read from its far end.
    EXPECT_EQ(points[points.size() - 1 - i].x, expected[i].x) << i;
    EXPECT_EQ(points[points.size() - 1 - i].y, expected[i].y) << i;
  }
  FreePoints(&list);
}

TEST(Grids, CircularRingsStartAtAngleZero) {
  Point* list = nullptr;
  Bounds b = kDefaultBounds;
  ASSERT_EQ(CircularGrid(&list, &b, 3, 4), 0);
  std::vector<XY> points = Collect(list);
  ASSERT_EQ(points.size(), 13u);
  EXPECT_EQ(points.front().x, 306);  // the centre comes last
  EXPECT_EQ(points.front().y, 396);
  // Cosine and sine of the four quarter turns, in the order the divisions are laid.
  const double dx[] = {1, 0, -1, 0}, dy[] = {0, 1, 0, -1};
  for (int ring = 0; ring < 3; ++ring)
    for (int k = 0; k < 4; ++k) {
      const XY& p = points[12 - (ring * 4 + k)];
      // The radius is half the width, 234, shared among 3 rings.
      double rad = 78.0 * (ring + 1);
      EXPECT_NEAR(p.x, 306 + dx[k] * rad, 1e-9) << ring << " " << k;
      EXPECT_NEAR(p.y, 396 + dy[k] * rad, 1e-9) << ring << " " << k;
    }
  EXPECT_EQ(points[12].x, 306 + 78.0);  // angle 0 exactly
  FreePoints(&list);
}

TEST(Grids, SpiralRingsTurn) {
  Point* list = nullptr;
  Bounds b = kDefaultBounds;
  ASSERT_EQ(SpiralGrid(&list, &b, 4, 3), 0);
  std::vector<XY> points = Collect(list);
  ASSERT_EQ(points.size(), 13u);
  // Ring o, spoke i sits at angle i/4 + o/3 of a turn, radius 78 (o + 1).
  for (int o = 0; o < 3; ++o)
    for (int i = 0; i < 4; ++i) {
      const XY& p = points[12 - (o * 4 + i)];
      // For o = 1, i = 1 this is 1/4 + 1/3 = 7/12 of a turn, or 210 degrees, on the ring of radius
      // 156.
      double a = 2 * M_PI * (i / 4.0 + o / 3.0);
      EXPECT_NEAR(p.x, 306 + std::cos(a) * 78 * (o + 1), 1e-9);
      EXPECT_NEAR(p.y, 396 + std::sin(a) * 78 * (o + 1), 1e-9);
    }
  FreePoints(&list);
}

TEST(Grids, BlobWidensTheRectangleAsItGoes) {
  Point* list = nullptr;
  Bounds b = kDefaultBounds;
  ASSERT_EQ(BlobGrid(&list, &b, 4, 4), 0);
  // The middle of the left edge moves out to 306 - 234 * 468 / (234 + 187.2).
  EXPECT_NEAR(b.minx, 306 - 234 * 468 / (234 + 187.2), 1e-9);
  EXPECT_NEAR(b.maxx, 306 + 234 * 468 / (234 + 187.2), 1e-9);
  // Top and bottom do not grow: the middle of the top edge is 324 from the centre and is pulled in
  // to about 296.6.
  EXPECT_EQ(b.miny, 72);
  EXPECT_EQ(b.maxy, 720);
  // The centre point stays where it is.
  std::vector<XY> points = Collect(list);
  // The grid has 5 by 5 points, so the middle one is number 12 from either end.
  EXPECT_EQ(points[12].x, 306);
  EXPECT_EQ(points[12].y, 396);

  // A second blob is laid over the widened rectangle.
  Bounds first = b;
  // The rectangle is now 520 wide, so the middle of its left edge moves from 260 to about 288.9
  // from the centre, past the first blob's edge. The new points join the same list.
  ASSERT_EQ(BlobGrid(&list, &b, 4, 4), 0);
  EXPECT_LT(b.minx, first.minx);
  FreePoints(&list);
}

TEST(Grids, RandomPointsFromTheSeed) {
  Point* list = nullptr;
  Bounds b = kDefaultBounds;
  Random random;
  SeedRandom(&random, 0);
  ASSERT_EQ(RandomGrid(&list, &b, 5, &random), 0);
  std::vector<XY> points = Collect(list);
  EXPECT_NEAR(points.back().x, 486.06, 0.01);
  EXPECT_NEAR(points.back().y, 78.01, 0.01);

  // The first draw of a pair goes to y, the second to x.
  SeedRandom(&random, 0);
  // Declarators are evaluated from left to right, so r1 is the first draw, as in the generator.
  int r1 = NextRandom(&random) & 0xFFF, r2 = NextRandom(&random) & 0xFFF;
  // Exact comparison works because the factors are multiplied in the generator's order; regrouping
  // them could change the last bit.
  EXPECT_EQ(points.back().y, 72 + r1 * (1.0 / 4095) * 648);
  EXPECT_EQ(points.back().x, 72 + r2 * (1.0 / 4095) * 468);

  Point* again = nullptr;
  // Reseeding must replay the same points. RandomGrid leaves the bounds alone, so both runs see
  // the same rectangle.
  SeedRandom(&random, 0);
  ASSERT_EQ(RandomGrid(&again, &b, 5, &random), 0);
  std::vector<XY> same = Collect(again);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, same[i].x);
    EXPECT_EQ(points[i].y, same[i].y);
  }
  FreePoints(&list);
  FreePoints(&again);
}

TEST(Grids, RandomReachesTheFarEdgeExactly) {
  // 4095 * K is exactly 1, so the 12-bit value 4095 lands on maxx / maxy.
  Point* list = nullptr;
  Bounds b = kDefaultBounds;
  Random random;
  SeedRandom(&random, 0);
  // One value in 4096 reaches an edge, so 20000 points should give about five hits on each. The
  // fixed seed makes the outcome repeatable.
  ASSERT_EQ(RandomGrid(&list, &b, 20000, &random), 0);
  bool on_top = false, on_right = false;
  for (Point* p = list; p != nullptr; p = p->next) {
    EXPECT_LE(p->x, 540);
    EXPECT_LE(p->y, 720);
    on_top |= p->y == 720;
    on_right |= p->x == 540;
  }
  EXPECT_TRUE(on_top);
  EXPECT_TRUE(on_right);
  FreePoints(&list);
}

TEST(Grids, RefusedCountsLeaveTheListAlone) {
  Point* list = nullptr;
  Bounds b = kDefaultBounds;
  ASSERT_EQ(UniformGrid(&list, &b, 3, 3), 0);
  // New points go to the front, so an unchanged head shows that the refused call added nothing.
  Point* head = list;
  EXPECT_NE(BlobGrid(&list, &b, 3, 2), 0);
  EXPECT_EQ(list, head);
  EXPECT_EQ(b.minx, 72);
  FreePoints(&list);
}

// Shapes whose points (and pages) moved when the generators stopped using the
// C library's sin and cos: on glibc at least one of their angles was rounded
// the other way. Every point must sit where the correctly rounded values
// (checked against MPFR at these angles in core/) put it.
TEST(Grids, RingAndSpiralPointsUseTheCorrectlyRoundedSineAndCosine) {
  const double two_pi = 2.0 * std::atan2(0.0, -1.0);
  const double cx = 306, cy = 396, r = 234;  // the default rectangle
  struct {
    bool spiral;
    int a, b;  // -c rings divisions, -s spokes steps
  } cases[] = {{false, 3, 40}, {false, 12, 39}, {false, 5, 61}, {true, 18, 3}, {true, 18, 6}};
  for (const auto& c : cases) {
    Point* list = nullptr;
    Bounds b = kDefaultBounds;
    ASSERT_EQ((c.spiral ? SpiralGrid : CircularGrid)(&list, &b, c.a, c.b), 0);
    std::vector<std::pair<double, double>> want;
    // Builds the expected points in the order of adding, with the same expression as the
    // generators, so that equality can be exact.
    auto add = [&](double a, double rad) {
      want.push_back({cx + ExactCos(a) * rad, cy + ExactSin(a) * rad});
    };
    // The two shapes group their angle arithmetic differently: the spiral multiplies by the full
    // turn before dividing, the rings divide first. Each branch must keep its generator's
    // grouping, or the angles may differ in the last bit.
    if (c.spiral) {
      for (int o = 0; o < c.b; ++o)
        for (int i = 0; i < c.a; ++i) add(i * two_pi / c.a + o * two_pi / c.b, (o + 1) * r / c.b);
    } else {
      for (int i = 0; i < c.a; ++i)
        for (int k = 0; k < c.b; ++k) add(k * (two_pi / c.b), (i + 1) * r / c.a);
    }
    want.push_back({cx, cy});
    // The list is newest first.
    size_t i = want.size();
    for (Point* p = list; p != nullptr; p = p->next) {
      // Guards the unsigned index against wrapping when the list is longer than expected; the
      // check after the loop catches a shorter one.
      ASSERT_GT(i, 0u);
      --i;
      EXPECT_EQ(p->x, want[i].first)
          << (c.spiral ? "-s " : "-c ") << c.a << " " << c.b << " #" << i;
      EXPECT_EQ(p->y, want[i].second)
          << (c.spiral ? "-s " : "-c ") << c.a << " " << c.b << " #" << i;
    }
    EXPECT_EQ(i, 0u);
    FreePoints(&list);
  }
}
