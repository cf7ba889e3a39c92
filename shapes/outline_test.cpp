// The outline on its own: the built-in shapes against their geometry, the
// box, fitting, the even-odd area, the banded inside test against a plain
// crossing count over every edge, and the check for edges that cross.
#include "shapes/outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ring = std::vector<OutlinePoint>;

Outline Rings(std::vector<Ring> rings) {
  Outline o;
  o.rings = std::move(rings);
  return o;
}

Ring Square(double x0, double y0, double side) {
  return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

// The even-odd rule over every edge of every ring, without the index.
bool InsideByEveryEdge(const Outline& outline, double x, double y) {
  bool inside = false;
  for (const Ring& ring : outline.rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      const OutlinePoint& a = ring[i];
      const OutlinePoint& b = ring[(i + 1) % ring.size()];
      if (a.y == b.y) continue;
      if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y))
        inside = !inside;
    }
  return inside;
}

bool Inside(const Outline& outline, double x, double y) {
  OutlineIndex index;
  IndexOutline(outline, &index);
  return InsideOutline(index, x, y);
}

}  // namespace

TEST(Outline, BuiltInShapes) {
  const double pi = std::acos(-1.0);
  struct {
    const char* name;
    size_t rings;
    bool keep_aspect;
    double area;       // in the shape's own coordinates
    double tolerance;  // relative: the curves are polygons of 720 vertices
    Bounds box;
    std::vector<OutlinePoint> inside, outside;
  } cases[] = {
      {"circle",
       1,
       true,
       pi,
       1e-4,
       {-1, -1, 1, 1},
       {{0, 0}, {0.99, 0}, {0, -0.99}},
       {{0.72, 0.72}, {1.01, 0}, {0, 1.01}}},
      {"ellipse", 1, false, pi, 1e-4, {-1, -1, 1, 1}, {{0, 0}, {-0.99, 0}}, {{0.72, 0.72}}},
      {"heart",
       1,
       true,
       180 * pi,
       1e-4,
       {-16, -17, 16, 11.923},
       {{0, 0}, {8, 5}, {0, -16.5}},
       {{0, 5.6}, {0, 11}, {15, -8}}},
      {"star",
       1,
       true,
       5 * std::cos(2 * pi / 5) / std::cos(pi / 5) * std::sin(pi / 5),
       1e-12,
       {-0.951, -0.809, 0.951, 1},
       {{0, 0}, {0, 0.95}, {0.9, 0.3}},
       {{0.6, 0.6}, {0, -0.5}, {-0.6, 0.6}}},
      {"hexagon",
       1,
       true,
       1.5 * std::sqrt(3.0),
       1e-12,
       {-1, -0.866, 1, 0.866},
       {{0, 0}, {0.99, 0}, {0.49, 0.86}},
       {{0.55, 0.86}, {0, 0.87}, {1.01, 0}}},
      {"ring",
       2,
       true,
       0.75 * pi,
       1e-4,
       {-1, -1, 1, 1},
       {{0.75, 0}, {0, -0.9}},
       {{0, 0}, {0.3, 0.3}, {1.01, 0}}},
  };
  std::istringstream names(BuiltInNames());
  std::vector<std::string> listed;
  for (std::string name; std::getline(names, name, ',');)
    listed.push_back(name.substr(name.find_first_not_of(' ')));
  ASSERT_EQ(listed.size(), sizeof cases / sizeof cases[0]) << BuiltInNames();
  for (size_t i = 0; i < listed.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(listed[i], c.name) << "BuiltInNames() lists the shapes in this order";
    Outline o;
    o.keep_aspect = !c.keep_aspect;  // every field is set anew
    o.rings.push_back(Square(5, 5, 1));
    ASSERT_EQ(BuiltInOutline(c.name, &o), 0) << c.name;
    EXPECT_EQ(o.rings.size(), c.rings) << c.name;
    EXPECT_EQ(o.keep_aspect, c.keep_aspect) << c.name;
    EXPECT_NEAR(OutlineArea(o), c.area, c.area * c.tolerance) << c.name;
    Bounds box = OutlineBox(o);
    EXPECT_NEAR(box.minx, c.box.minx, 1e-3) << c.name;
    EXPECT_NEAR(box.miny, c.box.miny, 1e-3) << c.name;
    EXPECT_NEAR(box.maxx, c.box.maxx, 1e-3) << c.name;
    EXPECT_NEAR(box.maxy, c.box.maxy, 1e-3) << c.name;
    OutlinePoint where;
    EXPECT_FALSE(OutlineCrosses(o, &where)) << c.name << " at " << where.x << " " << where.y;
    for (const OutlinePoint& p : c.inside)
      EXPECT_TRUE(Inside(o, p.x, p.y)) << c.name << ": " << p.x << " " << p.y;
    for (const OutlinePoint& p : c.outside)
      EXPECT_FALSE(Inside(o, p.x, p.y)) << c.name << ": " << p.x << " " << p.y;
    // Computed anew, the same vertices to the last bit.
    Outline again;
    ASSERT_EQ(BuiltInOutline(c.name, &again), 0);
    for (size_t r = 0; r < o.rings.size(); ++r)
      for (size_t v = 0; v < o.rings[r].size(); ++v) {
        ASSERT_EQ(again.rings[r][v].x, o.rings[r][v].x) << c.name;
        ASSERT_EQ(again.rings[r][v].y, o.rings[r][v].y) << c.name;
      }
  }
  Outline o;
  for (const char* name : {"square", "", "Circle", "circle ", "hexagons"})
    EXPECT_EQ(BuiltInOutline(name, &o), 1) << "'" << name << "'";
}

TEST(Outline, FitCentresAndScales) {
  const Outline wide = Rings({{{0, 0}, {2, 0}, {2, 1}, {0, 1}}});
  struct {
    const char* name;
    Outline outline;
    bool keep_aspect;
    Bounds rect, box;  // the rectangle, and the fitted outline's box
  } cases[] = {
      {"wide into a square", wide, true, {0, 0, 100, 100}, {0, 25, 100, 75}},
      {"wide into a tall rectangle", wide, true, {10, 10, 30, 110}, {10, 55, 30, 65}},
      {"wide stretched", wide, false, {0, 0, 100, 100}, {0, 0, 100, 100}},
      {"moved only", Rings({Square(0, 0, 10)}), true, {100, 0, 110, 10}, {100, 0, 110, 10}},
  };
  for (auto& c : cases) {
    c.outline.keep_aspect = c.keep_aspect;
    Outline fitted = FitOutline(c.outline, c.rect);
    Bounds box = OutlineBox(fitted);
    EXPECT_DOUBLE_EQ(box.minx, c.box.minx) << c.name;
    EXPECT_DOUBLE_EQ(box.miny, c.box.miny) << c.name;
    EXPECT_DOUBLE_EQ(box.maxx, c.box.maxx) << c.name;
    EXPECT_DOUBLE_EQ(box.maxy, c.box.maxy) << c.name;
    EXPECT_EQ(fitted.keep_aspect, c.keep_aspect) << c.name;
    ASSERT_EQ(fitted.rings.size(), c.outline.rings.size()) << c.name;
  }
  // An outline that already lies so comes back bit for bit, whatever
  // rounding the scaling would bring.
  Outline third = Rings({{{0.1, 0.1}, {0.7, 0.1}, {0.1 + 0.6 / 3, 0.3}}});
  Bounds box = OutlineBox(third);
  Outline same = FitOutline(third, {box.minx, box.miny, box.maxx, box.maxy});
  for (size_t v = 0; v < third.rings[0].size(); ++v) {
    EXPECT_EQ(same.rings[0][v].x, third.rings[0][v].x);
    EXPECT_EQ(same.rings[0][v].y, third.rings[0][v].y);
  }
}

// Squares of sides 2k = 2, 4, ..., 4000 around one centre, shuffled: the
// frame between sides 2k and 2k - 2 is inside for even k, of area
// 4 (k^2 - (k - 1)^2) = 4 (k + k - 1), so the frames add to
// 4 (1 + 2 + ... + 2000) = 8,004,000.
std::vector<Ring> Nested() {
  std::vector<Ring> rings;
  for (int k = 1; k <= 2000; ++k) rings.push_back(Square(-k, -k, 2 * k));
  std::shuffle(rings.begin(), rings.end(), std::mt19937(5));
  return rings;
}

std::vector<Ring> Tiles() {
  std::vector<Ring> rings;
  for (int k = 0; k < 2500; ++k) rings.push_back(Square(2 * (k % 50), 2 * (k / 50), 1));
  return rings;
}

TEST(Outline, AreaByTheEvenOddRule) {
  Ring clockwise = Square(0, 0, 10);
  std::reverse(clockwise.begin(), clockwise.end());
  struct {
    const char* name;
    Outline outline;
    double area;
  } cases[] = {
      {"a square", Rings({Square(0, 0, 10)}), 100},
      {"clockwise", Rings({clockwise}), 100},
      {"a hole", Rings({Square(0, 0, 10), Square(3, 3, 4)}), 84},
      {"the hole first", Rings({Square(3, 3, 4), Square(0, 0, 10)}), 84},
      {"an island in the hole", Rings({Square(0, 0, 10), Square(3, 3, 4), Square(4, 4, 2)}), 88},
      {"two apart", Rings({Square(0, 0, 10), Square(20, 0, 2)}), 104},
      {"a triangle", Rings({{{0, 0}, {4, 0}, {0, 3}}}), 6},
      // A ring and its hole, or a hole and its island, are nested 2,000
      // deep, in no order; and 2,500 squares side by side.
      {"nested 2,000 deep", Rings(Nested()), 8004000},
      {"side by side", Rings(Tiles()), 2500},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(OutlineArea(c.outline), c.area) << c.name;
}

// The index only narrows the edges read: its answer is the plain count's
// at every point, on the vertices' own heights and band boundaries too.
TEST(Outline, InsideTestMatchesEveryEdgeCount) {
  std::vector<std::pair<std::string, Outline>> outlines;
  for (const char* name : {"heart", "star", "ring", "hexagon"}) {
    Outline o;
    ASSERT_EQ(BuiltInOutline(name, &o), 0);
    outlines.push_back({name, FitOutline(o, {72, 72, 540, 720})});
  }
  outlines.push_back(
      {"nested squares", Rings({Square(0, 0, 10), Square(3, 3, 4), Square(4, 4, 2)})});
  outlines.push_back(
      {"a zigzag of level and slanted edges",
       Rings({{{0, 0}, {10, 0}, {10, 1}, {8, 1}, {8, 2}, {6, 1}, {4, 2}, {2, 1}, {0, 2}}})});
  std::mt19937_64 random(7);
  for (const auto& [name, outline] : outlines) {
    OutlineIndex index;
    IndexOutline(outline, &index);
    ASSERT_GT(index.bands, 0) << name;
    Bounds box = OutlineBox(outline);
    double w = box.maxx - box.minx, h = box.maxy - box.miny;
    std::uniform_real_distribution<double> ux(box.minx - 0.1 * w, box.maxx + 0.1 * w);
    std::uniform_real_distribution<double> uy(box.miny - 0.1 * h, box.maxy + 0.1 * h);
    std::vector<double> heights;
    for (const Ring& ring : outline.rings)
      for (const OutlinePoint& p : ring) heights.push_back(p.y);
    for (int b = 0; b <= index.bands; ++b) heights.push_back(index.miny + b * index.band_height);
    for (int i = 0; i < 20000; ++i) {
      double x = ux(random);
      double y = i % 2 == 0 ? uy(random) : heights[random() % heights.size()];
      ASSERT_EQ(InsideOutline(index, x, y), InsideByEveryEdge(outline, x, y))
          << name << ": " << x << " " << y;
    }
  }
}

TEST(Outline, InsideTestAtTheEdgesOfItsRange) {
  const Outline square = Rings({Square(0, 0, 10)});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    const char* name;
    Outline outline;
    double x, y;
    bool inside;
  } cases[] = {
      {"the middle", square, 5, 5, true},
      {"just below the top", square, 5, std::nextafter(10.0, 0.0), true},
      {"just above the bottom", square, 5, std::nextafter(0.0, 1.0), true},
      {"above the box", square, 5, 10.5, false},
      {"below the box", square, 5, -0.5, false},
      {"far above", square, 5, 1e300, false},
      {"to the left", square, -1, 5, false},
      {"to the right", square, 11, 5, false},
      {"NaN height", square, 5, nan, false},
      {"NaN abscissa", square, nan, 5, false},
      {"infinite height", square, 5, inf, false},
      {"no rings", Outline{}, 0, 0, false},
      {"level edges only", Rings({{{0, 0}, {10, 0}, {5, 0}}}), 5, 0, false},
  };
  for (const auto& c : cases) {
    OutlineIndex index;
    IndexOutline(c.outline, &index);
    EXPECT_EQ(InsideOutline(index, c.x, c.y), c.inside) << c.name;
  }
}

TEST(Outline, CrossingEdgesFound) {
  struct {
    const char* name;
    Outline outline;
    bool crosses;
  } cases[] = {
      {"a square", Rings({Square(0, 0, 10)}), false},
      {"a vertex in the middle of a straight side", Rings({{{0, 0}, {5, 0}, {10, 0}, {10, 10}}}),
       false},
      {"a hole apart from its ring", Rings({Square(0, 0, 10), Square(3, 3, 4)}), false},
      {"two apart", Rings({Square(0, 0, 10), Square(20, 0, 2)}), false},
      {"a bow tie", Rings({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}), true},
      {"two that overlap", Rings({Square(0, 0, 10), Square(5, 5, 10)}), true},
      {"a hole touching its ring at a corner", Rings({Square(0, 0, 10), {{0, 0}, {3, 2}, {2, 3}}}),
       true},
      {"a side folding back onto itself", Rings({{{0, 0}, {10, 0}, {5, 0}, {5, 5}}}), true},
      {"a ring folded flat, every edge a neighbour", Rings({{{0, 0}, {10, 0}, {5, 0}}}), true},
      {"a vertex on another side", Rings({{{0, 0}, {10, 0}, {10, 10}, {5, 0}}}), true},
  };
  for (const auto& c : cases) {
    OutlinePoint where{-1, -1};
    EXPECT_EQ(OutlineCrosses(c.outline, &where), c.crosses) << c.name;
    if (c.crosses) {
      Bounds box = OutlineBox(c.outline);
      EXPECT_TRUE(where.x >= box.minx && where.x <= box.maxx && where.y >= box.miny &&
                  where.y <= box.maxy)
          << c.name << ": " << where.x << " " << where.y;
    }
  }
}

namespace {

double Orient(OutlinePoint a, OutlinePoint b, OutlinePoint c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool Within(OutlinePoint a, OutlinePoint b, OutlinePoint p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Every pair of edges compared: whether two share a point other than the
// corner joining neighbours of a ring (or neighbours fold back onto each
// other).
bool CrossesByEveryPair(const Outline& outline) {
  struct Edge {
    OutlinePoint a, b;
    size_t ring, index, n;
  };
  std::vector<Edge> edges;
  for (size_t r = 0; r < outline.rings.size(); ++r)
    for (size_t i = 0; i < outline.rings[r].size(); ++i)
      edges.push_back({outline.rings[r][i], outline.rings[r][(i + 1) % outline.rings[r].size()], r,
                       i, outline.rings[r].size()});
  for (size_t i = 0; i < edges.size(); ++i)
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const Edge& p = edges[i];
      const Edge& q = edges[j];
      if (p.ring == q.ring) {
        bool next = (p.index + 1) % p.n == q.index, previous = (q.index + 1) % p.n == p.index;
        if (next || previous) {
          const Edge& first = next ? p : q;
          const Edge& second = next ? q : p;
          if (Orient(first.a, first.b, second.b) == 0 &&
              (second.b.x - first.b.x) * (first.a.x - first.b.x) +
                      (second.b.y - first.b.y) * (first.a.y - first.b.y) >
                  0)
            return true;
          continue;
        }
      }
      double d1 = Orient(q.a, q.b, p.a), d2 = Orient(q.a, q.b, p.b), d3 = Orient(p.a, p.b, q.a),
             d4 = Orient(p.a, p.b, q.b);
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
      if ((d1 == 0 && Within(q.a, q.b, p.a)) || (d2 == 0 && Within(q.a, q.b, p.b)) ||
          (d3 == 0 && Within(p.a, p.b, q.a)) || (d4 == 0 && Within(p.a, p.b, q.b)))
        return true;
    }
  return false;
}

}  // namespace

// The sweep against every pair, on small rings of whole coordinates on a
// grid of 6 x 6, where vertices repeat, edges line up and touch all the
// time; and the place named for a bow tie is its crossing.
TEST(Outline, CrossingsFoundAsEveryPairFindsThem) {
  std::mt19937 random(34);
  int crossing = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    Outline outline;
    int rings = 1 + static_cast<int>(random() % 2);
    for (int r = 0; r < rings; ++r) {
      Ring ring;
      int n = 3 + static_cast<int>(random() % 5);
      while (static_cast<int>(ring.size()) < n) {
        OutlinePoint p{static_cast<double>(random() % 6), static_cast<double>(random() % 6)};
        if (!ring.empty() && ring.back().x == p.x && ring.back().y == p.y) continue;
        ring.push_back(p);
      }
      if (ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
      if (ring.size() >= 3) outline.rings.push_back(ring);
    }
    if (outline.rings.empty()) continue;
    bool expected = CrossesByEveryPair(outline);
    crossing += expected;
    OutlinePoint where;
    std::ostringstream rings_text;
    for (const Ring& ring : outline.rings) {
      for (const OutlinePoint& p : ring) rings_text << p.x << "," << p.y << " ";
      rings_text << "| ";
    }
    ASSERT_EQ(OutlineCrosses(outline, &where), expected) << rings_text.str();
  }
  EXPECT_GT(crossing, 1000);
  EXPECT_LT(crossing, 19000);
  OutlinePoint where{0, 0};
  ASSERT_TRUE(OutlineCrosses(Rings({{{0, 0}, {100, 100}, {100, 0}, {0, 100}}}), &where));
  EXPECT_EQ(where.x, 50);
  EXPECT_EQ(where.y, 50);
}

// A comb's teeth span every band: the index files at most 16 entries per
// edge (filing each tooth in each band once wrapped its count and asked for
// gigabytes), and its answers stay the plain count's.
TEST(Outline, IndexWithinABoundWhateverTheShape) {
  Ring comb = {{0, -10}};
  const int teeth = 2000;
  for (int k = 0; k < teeth; ++k) {
    comb.push_back({2.0 * k, 1000});
    comb.push_back({2.0 * k + 1, 1000});
    comb.push_back({2.0 * k + 1, 0});
    comb.push_back({2.0 * k + 2, 0});
  }
  comb.push_back({2.0 * teeth, -10});
  Outline outline = Rings({comb});
  OutlineIndex index;
  IndexOutline(outline, &index);
  EXPECT_LE(index.edges.size(), 16 * comb.size());
  std::mt19937 random(3);
  for (int k = 0; k < 2000; ++k) {
    double x = (random() % 400000) / 100.0, y = (random() % 102000) / 100.0 - 10;
    ASSERT_EQ(InsideOutline(index, x, y), InsideByEveryEdge(outline, x, y)) << x << " " << y;
  }
}

// 100,000 vertices of a sunburst, whose long edges all pass near the
// middle, are checked at once (a grid compared every pair near the middle);
// one vertex moved across makes a crossing, found on the right.
TEST(Outline, CrossingsOfManyLongEdges) {
  Ring sun;
  const int n = 100000;
  for (int k = 0; k < n; ++k) {
    double a = 2 * 3.14159265358979 * k / n, r = k % 2 == 0 ? 1000 : 10;
    sun.push_back({r * std::cos(a), r * std::sin(a)});
  }
  OutlinePoint where;
  EXPECT_FALSE(OutlineCrosses(Rings({sun}), &where));
  sun[n / 2] = {1000, 500};  // from the left side's spike across the middle and the right's
  EXPECT_TRUE(OutlineCrosses(Rings({sun}), &where));
  EXPECT_GT(where.x, 0);
}
