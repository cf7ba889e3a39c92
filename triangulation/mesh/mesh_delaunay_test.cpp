// The insertion over the mesh store against the one over the tree store: on
// every input the same triangles, in the same tree, with the same lists,
// serials and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/point_list.h"
#include "core/random.h"
#include "points/grids.h"
#include "testing/failing_allocator.h"
#include "testing/fault_injection.h"
#include "triangulation/mesh/mesh_counts.h"
#include "triangulation/reference_delaunay.h"
#include "triangulation/triangle_tree.h"
#include "triangulation/triangulate.h"

namespace {

// Everything a triangulation leaves behind, with triangles named by their
// in-order position so that two runs can be compared.
struct Outcome {
  // Overwritten by Run with the insertion's return value, so -1 marks an outcome that was not
  // filled in.
  int result = -1;
  std::string err;
  // Compared as addresses, not coordinates: both runs must work on the same point list, and the
  // outcome tells two points at the same place apart.
  std::vector<const Point*> vertices;  // three per triangle, in in-order
  std::vector<int> left, right;        // children's positions, -1 for none
  std::vector<int32_t> serials;
  // Compared with ==, which takes 0.0 and -0.0 as equal; ShapesTrianglesAsTheStoreDoes compares
  // the bits.
  std::vector<double> numbers;          // key, cx, cy, r2 of each triangle
  // Positions stand in list order from the head, so two lists with the same triangles in another
  // order differ.
  std::vector<std::vector<int>> lists;  // per point, its list's positions
  // Run also clears this when a point's index is not back at -1.
  bool clean = true;                    // flags 0 and no neighbours
};

bool operator==(const Outcome& a, const Outcome& b) {
  // clean is required of both sides rather than compared: two outcomes that left the same flags
  // behind are still not equal.
  return a.result == b.result && a.err == b.err && a.vertices == b.vertices && a.left == b.left &&
         a.right == b.right && a.serials == b.serials && a.numbers == b.numbers &&
         a.lists == b.lists && a.clean && b.clean;
}

// Where two outcomes first part, for the failure message.
std::string FirstDifference(const Outcome& a, const Outcome& b) {
  // The checks go from the coarse to the fine, so the first one that fails names the earliest
  // visible cause: a different triangle count, for instance, would also show up as a different
  // shape and different serials.
  if (a.result != b.result) return "result";
  if (a.err != b.err) return "messages:\n" + a.err + "---\n" + b.err;
  // Must come before the loop, which indexes b.vertices by the size of a.vertices.
  if (a.vertices.size() != b.vertices.size())
    return "triangle count " + std::to_string(a.vertices.size() / 3) + " vs " +
           std::to_string(b.vertices.size() / 3);
  for (size_t i = 0; i < a.vertices.size(); ++i)
    if (a.vertices[i] != b.vertices[i]) return "vertices of triangle " + std::to_string(i / 3);
  if (a.left != b.left || a.right != b.right) return "tree shape";
  if (a.serials != b.serials) return "serials";
  if (a.numbers != b.numbers) return "keys or circles";
  if (a.lists != b.lists) return "vertex lists";
  // Reached when the compared fields all agree, so for unequal outcomes clean is what failed. The
  // callers stream this text into a gtest expectation, which evaluates it only on failure.
  return "flags or neighbours left set";
}

using TriangulateFn = std::function<int(TriangleTree*, Point*, const Bounds&)>;

// Runs one insertion on an empty tree and copies what it left into an Outcome, with triangle
// addresses turned into in-order positions. The tree is freed before returning, which also empties
// the points' triangle lists, so the same points can go straight into the next run.
Outcome Run(const TriangulateFn& triangulate, Point* points, const Bounds& bounds) {
  Outcome o;
  TriangleTree tree = nullptr;
  // gtest allows one capture of stderr at a time, so Run cannot be called while a test holds its
  // own capture.
  testing::internal::CaptureStderr();
  o.result = triangulate(&tree, points, bounds);
  o.err = testing::internal::GetCapturedStderr();

  std::vector<Triangle*> order = TrianglesInOrder(tree);
  std::map<const Triangle*, int> position;
  // The map must be complete before the next loop: a right child comes later in the in-order than
  // its parent.
  for (size_t i = 0; i < order.size(); ++i) position[order[i]] = static_cast<int>(i);
  // map::at throws for a triangle that the in-order walk did not meet, so a child or list entry
  // pointing outside the tree fails the test instead of getting a made-up position.
  auto at = [&](const Triangle* t) { return t == nullptr ? -1 : position.at(t); };
  for (const Triangle* t : order) {
    for (const Point* v : t->vertex) o.vertices.push_back(v);
    o.left.push_back(at(t->left));
    o.right.push_back(at(t->right));
    o.serials.push_back(t->serial);
    o.numbers.insert(o.numbers.end(), {t->key, t->cx, t->cy, t->r2});
    o.clean = o.clean && t->flags == 0 && t->neighbor[0] == nullptr && t->neighbor[1] == nullptr &&
              t->neighbor[2] == nullptr;
  }
  for (const Point* p = points; p != nullptr; p = p->next) {
    // Added for points without triangles too, such as dropped ones, so that lists[k] belongs to
    // the k-th point of the input.
    o.lists.emplace_back();
    for (const TriangleRef* r = p->triangles; r != nullptr; r = r->next)
      o.lists.back().push_back(at(r->triangle));
    o.clean = o.clean && p->index == -1;
  }
  // Only now, since the lists and children above are read from the tree. What Outcome keeps are
  // pointers to points, which outlive the tree.
  FreeTriangles(&tree);
  return o;
}

// A point list and its rectangle, built by a case.
struct Input {
  Point* points = nullptr;
  Bounds bounds = kDefaultBounds;
  // The input owns its points. The cases take it by pointer, because a copy would free the same
  // list a second time.
  ~Input() { FreePoints(&points); }
  // The point added last is tried first, as the message order in
  // LeavesOutTheMessagesAlreadyWritten shows: (2000, 30) is added after (1000, -2.5) and reported
  // before it. The cases below therefore build their points in the reverse of the order in which
  // they are to be inserted.
  void Add(double x, double y) { AddPoint(&points, nullptr, x, y); }
};

// Runs both insertions on the input; true when they agree, with the
// difference reported under the case's name, the counts of points dropped
// near a vertex included.
void ExpectSame(const std::string& name, Input* in, MeshStats* stats = nullptr) {
  NearDrops want_dropped;
  Outcome want = Run(
      [&want_dropped](TriangleTree* t, Point* p, const Bounds& b) {
        // The 0 is the number of leading messages to leave out: here the reference writes all of
        // them.
        return TriangulateReferenceCounted(t, p, b, nullptr, 0, &want_dropped);
      },
      in->points, in->bounds);
  // Stands in when the caller wants no counts, so that the dropped points below are compared in
  // either case.
  MeshStats own;
  MeshStats* got_stats = stats != nullptr ? stats : &own;
  Outcome got =
      Run([got_stats](TriangleTree* t, Point* p,
                      const Bounds& b) { return TriangulateMeasured(t, p, b, nullptr, got_stats); },
          in->points, in->bounds);
  // Expectations rather than assertions, so a loop over many inputs goes on after one differs.
  EXPECT_TRUE(got == want) << name << ": " << FirstDifference(got, want);
  EXPECT_EQ(got_stats->dropped.near, want_dropped.near) << name;
  EXPECT_EQ(got_stats->dropped.copies, want_dropped.copies) << name;
}

// Points on the lines of a c x r grid over b, between and beside the grid
// points: on cell sides, on the diagonals and off them by tiny amounts.
void PointsOnGridLines(Input* in, int c, int r, const std::vector<double>& offsets) {
  const Bounds b = in->bounds;
  double w = b.maxx - b.minx, h = b.maxy - b.miny;
  for (int i = 0; i < c; ++i)
    for (int j = 0; j < r; ++j) {
      // Each corner comes from its fraction of the whole width, so x1 of one cell and x0 of the
      // next are the same expression and agree to the last bit. On {-96, 72, 96, 720} with 8 x 9
      // cells, i = 4 and j = 0 give the corners (0, 72) and (24, 144); without an offset the four
      // points are (12, 72), (0, 108), (12, 108) and (8, 96).
      double x0 = b.minx + (static_cast<double>(i) / c) * w;
      double y0 = b.miny + (static_cast<double>(j) / r) * h;
      double x1 = b.minx + (static_cast<double>(i + 1) / c) * w;
      double y1 = b.miny + (static_cast<double>(j + 1) / r) * h;
      // Spreads the offsets over the cells. With the eight of kNearLine, cell (1, 0) takes entry
      // 7, which is 0.0, and cell (0, 1) entry 3, which is -1e-7; since 7 and 3 are both odd,
      // eight cells in a row or column go through all eight. offsets must not be empty, as its
      // size is the divisor.
      double e = offsets[(i * 7 + j * 3) % offsets.size()];
      in->Add((x0 + x1) / 2, y0 + e);                       // bottom side
      in->Add(x0 + e, (y0 + y1) / 2);                       // left side
      // The opposite signs push the point off the rising diagonal; in a square cell, equal signs
      // would slide it along that diagonal.
      in->Add((x0 + x1) / 2 + e, (y0 + y1) / 2 - e);        // the centre, on a diagonal
      in->Add(x0 + (x1 - x0) / 3, y0 + (y1 - y0) / 3 + e);  // a third along it
    }
}

struct Case {
  const char* name;
  std::function<void(Input*)> make;
};

// A single zero, so each cell gets the offset 0 whatever its indices.
const std::vector<double> kOnLine = {0.0};
// Both signs, and sizes down to the spacing of doubles: 4e-14 added to 400 moves it by one last
// place (about 5.7e-14), while added to 600 it is lost in the rounding. The same offset thus puts
// some points just off a line and others exactly on it.
const std::vector<double> kNearLine = {1e-5, -1e-5, 3e-6, -1e-7, 1e-9, -1e-12, 4e-14, 0.0};

// A case fills a fresh Input that starts with kDefaultBounds. Its random points come from a fixed
// seed, so a failure repeats.
const Case kCases[] = {
    // Grid cells are cocircular: the last bits decide every diagonal.
    {"uniform 9x7", [](Input* in) { UniformGrid(&in->points, &in->bounds, 9, 7); }},
    {"uniform 30x30", [](Input* in) { UniformGrid(&in->points, &in->bounds, 30, 30); }},
    {"triangle 20x13", [](Input* in) { TriangleGrid(&in->points, &in->bounds, 20, 13); }},
    {"blob 25x25", [](Input* in) { BlobGrid(&in->points, &in->bounds, 25, 25); }},
    {"blob 6x40", [](Input* in) { BlobGrid(&in->points, &in->bounds, 6, 40); }},
    // Points on rays through the centre, which lies on the outer diagonal.
    {"circular 20x20", [](Input* in) { CircularGrid(&in->points, &in->bounds, 20, 20); }},
    {"circular 50x30", [](Input* in) { CircularGrid(&in->points, &in->bounds, 50, 30); }},
    {"circular 8x12", [](Input* in) { CircularGrid(&in->points, &in->bounds, 8, 12); }},
    // Here the search picks slivers of rays 84 and 9 units away from the
    // point: rounding alone makes InsideTriangle true there.
    {"circular 25x25", [](Input* in) { CircularGrid(&in->points, &in->bounds, 25, 25); }},
    // A sliver whose determinant's sign rounding cannot settle is picked for
    // a point far from it.
    {"circular 19x18", [](Input* in) { CircularGrid(&in->points, &in->bounds, 19, 18); }},
    {"circular 5x200", [](Input* in) { CircularGrid(&in->points, &in->bounds, 5, 200); }},
    {"circular 100x20", [](Input* in) { CircularGrid(&in->points, &in->bounds, 100, 20); }},
    {"spiral 20x20", [](Input* in) { SpiralGrid(&in->points, &in->bounds, 20, 20); }},
    {"spiral 40x40", [](Input* in) { SpiralGrid(&in->points, &in->bounds, 40, 40); }},
    {"spiral 8x5", [](Input* in) { SpiralGrid(&in->points, &in->bounds, 8, 5); }},
    {"spiral 3x300", [](Input* in) { SpiralGrid(&in->points, &in->bounds, 3, 300); }},
    {"random 1500",
     [](Input* in) {
       Random random;
       SeedRandom(&random, 11);
       RandomGrid(&in->points, &in->bounds, 1500, &random);
     }},
    {"random 3000 on a small rectangle: duplicates and close pairs",
     [](Input* in) {
       // Set before the points are made, because the generators are given the rectangle. 3,000
       // points on 3,600 square units leave about 1.2 square units for each, far closer together
       // than the sqrt(10) tested below.
       in->bounds = {0, 0, 60, 60};
       Random random;
       SeedRandom(&random, 12);
       RandomGrid(&in->points, &in->bounds, 3000, &random);
     }},
    {"points exactly on the lines of the grid before them",
     [](Input* in) {
       // Added before the grid and so tried after it: these points meet a mesh whose edges already
       // run through or beside them.
       PointsOnGridLines(in, 8, 8, kOnLine);
       UniformGrid(&in->points, &in->bounds, 8, 8);
     }},
    {"points near the lines of the grid before them",
     [](Input* in) {
       PointsOnGridLines(in, 10, 6, kNearLine);
       UniformGrid(&in->points, &in->bounds, 10, 6);
     }},
    {"points near grid lines, inserted first",
     [](Input* in) {
       // The reverse of the case above: the points near the lines go in first, and the grid points
       // then land beside them.
       UniformGrid(&in->points, &in->bounds, 7, 9);
       PointsOnGridLines(in, 7, 9, kNearLine);
     }},
    {"duplicates and points within sqrt(10)",
     [](Input* in) {
       // sqrt(10) lies between the fifth and sixth gap: 3.1622 squared is 9.9995 and 3.1623
       // squared is 10.0001. The two zeros make exact duplicates.
       const double gaps[] = {0, 0, 1, 2.5, 3.1622, 3.1623, 3.5};
       for (int i = 0; i < 120; ++i) {
         // Twelve columns and ten rows, 37.5 and 61 apart: the largest gap is 3.5, so a pair is
         // affected by its own distance and not by its neighbours. For i = 13 the point is (117.5,
         // 141), with gap 3.5.
         double x = 80 + (i % 12) * 37.5, y = 80 + (i / 12) * 61.0;
         double g = gaps[i % 7];
         in->Add(x, y);
         // i is taken as radians, so the partners lie in ever different directions from their
         // points.
         in->Add(x + g * std::cos(i), y + g * std::sin(i));
       }
     }},
    {"rings with a grid and random points",
     [](Input* in) {
       Random random;
       SeedRandom(&random, 5);
       CircularGrid(&in->points, &in->bounds, 12, 24);
       UniformGrid(&in->points, &in->bounds, 10, 10);
       RandomGrid(&in->points, &in->bounds, 400, &random);
     }},
    {"spiral, blob and triangle grid",
     [](Input* in) {
       SpiralGrid(&in->points, &in->bounds, 16, 12);
       BlobGrid(&in->points, &in->bounds, 8, 8);
       TriangleGrid(&in->points, &in->bounds, 9, 11);
     }},
    {"a rectangle around x = 0: keys equal to the point's abscissa",
     [](Input* in) {
       in->bounds = {-96, 72, 96, 720};
       PointsOnGridLines(in, 8, 9, kOnLine);
       UniformGrid(&in->points, &in->bounds, 8, 9);
       TriangleGrid(&in->points, &in->bounds, 8, 9);
     }},
    {"negative and fractional rectangle",
     [](Input* in) {
       in->bounds = {-1000.5, -20.25, -400.125, 333.0};
       UniformGrid(&in->points, &in->bounds, 40, 25);
       CircularGrid(&in->points, &in->bounds, 10, 17);
     }},
    {"a large rectangle, few points",
     [](Input* in) {
       in->bounds = {0, 0, 4000, 4000};
       Random random;
       SeedRandom(&random, 9);
       RandomGrid(&in->points, &in->bounds, 500, &random);
       SpiralGrid(&in->points, &in->bounds, 9, 9);
     }},
    {"thin rectangle",
     [](Input* in) {
       in->bounds = {0, 0, 2000, 30};
       UniformGrid(&in->points, &in->bounds, 200, 3);
     }},
    {"points outside the outer rectangle",
     [](Input* in) {
       UniformGrid(&in->points, &in->bounds, 6, 6);
       in->Add(1000, -2.5);
       in->Add(72 - 16, 400);  // on the outer boundary
       // Doubles near 56 are about 7e-15 apart, so this x is truly outside the boundary and does
       // not round onto it.
       in->Add(72 - 16 - 1e-9, 500);
       in->Add(-1e6, 1e6);
     }},
    {"coordinates beyond the exact arithmetic's range",
     [](Input* in) {
       UniformGrid(&in->points, &in->bounds, 5, 5);
       // Below the smallest normal double (about 2.2e-308) but not zero. The point lies left of
       // the outer boundary at x = 56; TakesEachPathItHas has such coordinates inside the
       // rectangle, as vertices.
       in->Add(1e-310, 400);
       in->Add(300, 1e-320);
     }},
    {"a rectangle inverted by more than the margins",
     [](Input* in) {
       // With the margin of 16 the outer rectangle runs from 484 to 416 in x and from 484 to 476
       // in y: still inverted both ways.
       in->bounds = {500, 500, 400, 460};
       in->Add(450, 480);
       in->Add(420, 470);
     }},
    {"a rectangle inverted by exactly the margins",
     [](Input* in) {
       // The margins just cancel the inversion: 500 - 16 and 468 + 16 are both 484, so the outer
       // rectangle shrinks to one point, and the input point lies on it.
       in->bounds = {500, 500, 468, 468};
       in->Add(484, 484);
     }},
    {"empty", [](Input*) {}},
    {"one point", [](Input* in) { in->Add(300, 300); }},
};

}  // namespace

TEST(MeshTriangulate, ShapesTrianglesAsTheStoreDoes) {
  // The mesh computes the store's validation and circle itself; they must
  // agree to the last bit, also where the store refuses.
  std::mt19937 random(17);
  std::vector<Point> points;
  for (int i = 0; i < 300; ++i) {
    // x is a whole number below 4096 divided by a power of two up to 128, so it is exact; y is a
    // number of sevenths and mostly rounded. The triples thus mix exact and inexact differences.
    double x = (random() % 2 ? 1 : -1) *
               std::ldexp(static_cast<double>(random() % 4096), -static_cast<int>(random() % 8));
    double y = static_cast<double>(random() % 1000) / 7.0;
    points.push_back(Point{-1, x, y, nullptr, nullptr});
  }
  // Near-collinear and short-edged triples as well.
  points.push_back(Point{-1, 0, 0, nullptr, nullptr});
  // So little off the line from (0, 0) to (20, 0) that the height is lost against the other
  // coordinates, though it is not zero.
  points.push_back(Point{-1, 10, 1e-300, nullptr, nullptr});
  points.push_back(Point{-1, 20, 0, nullptr, nullptr});
  // Exactly on that line and 3 from (0, 0), an edge whose square, 9, is below 10.
  points.push_back(Point{-1, 3, 0, nullptr, nullptr});
  for (int i = 0; i < 20000; ++i) {
    Point* v[3];
    // Drawn with replacement, so a triple can hold the same point twice. The pointers are taken
    // after the last push_back, since a growing vector would move the points.
    for (Point*& p : v) p = &points[random() % points.size()];
    // The first eight triples start from one of the four special points, each twice: with 304
    // points, i = 5 takes index 301.
    if (i < 8) v[0] = &points[points.size() - 4 + i % 4];
    TriangleTree tree = nullptr;
    Triangle* made;
    // A refused triple is not an error: the result is 0 and made is null, which is what accepted
    // is checked against.
    ASSERT_EQ(MakeTriangle(&tree, &made, v[0], v[1], v[2]), 0);
    Triangle shape;
    bool accepted = TriangleShape(v[0], v[1], v[2], &shape);
    ASSERT_EQ(accepted, made != nullptr);
    if (made != nullptr) {
      // Bytes rather than values, so that 0.0 and -0.0 count as different.
      EXPECT_EQ(std::memcmp(&shape.key, &made->key, sizeof shape.key), 0);
      EXPECT_EQ(std::memcmp(&shape.cx, &made->cx, sizeof shape.cx), 0);
      EXPECT_EQ(std::memcmp(&shape.cy, &made->cy, sizeof shape.cy), 0);
      EXPECT_EQ(std::memcmp(&shape.r2, &made->r2, sizeof shape.r2), 0);
    }
    // Freed in each round, because the points are used again and would otherwise keep the old
    // triangles in their lists.
    FreeTriangles(&tree);
  }
}

TEST(MeshTriangulate, SameAsTheTreeSearchOnDegenerateInputs) {
  for (const Case& c : kCases) {
    Input in;
    c.make(&in);
    ExpectSame(c.name, &in);
  }
}

TEST(MeshTriangulate, SameAsTheTreeSearchOnRandomMixtures) {
  // Small mixtures of every kind of point source on random rectangles.
  std::mt19937 random(2024);
  // Both ends are included: pick(1, 3) adds 0, 1 or 2 to 1. hi must not be below lo.
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
  for (int round = 0; round < 60; ++round) {
    Input in;
    // About half the rounds keep the default rectangle. The sides of the others are at least 40,
    // so none is inverted.
    if (random() % 2) {
      double x = pick(-500, 500), y = pick(-500, 500);
      in.bounds = {x, y, x + pick(40, 1500), y + pick(40, 1500)};
    }
    // Separate from the generator that chooses the mixture, so the number of random points in one
    // round does not change the choices of later rounds.
    Random generator;
    SeedRandom(&generator, static_cast<uint32_t>(round));
    std::string name = "mixture " + std::to_string(round) + ":";
    // One to three sources share the rectangle, so their points can fall on or close to each
    // other.
    for (int k = pick(1, 3); k > 0; --k) {
      int a = pick(3, 14), b = pick(3, 14);
      switch (random() % 7) {
        case 0:
          UniformGrid(&in.points, &in.bounds, a, b);
          name += " u";
          break;
        case 1:
          TriangleGrid(&in.points, &in.bounds, a, b);
          name += " t";
          break;
        case 2:
          BlobGrid(&in.points, &in.bounds, a, b);
          name += " b";
          break;
        case 3:
          CircularGrid(&in.points, &in.bounds, a, b + 5);
          name += " c";
          break;
        case 4:
          SpiralGrid(&in.points, &in.bounds, a + 5, b);
          name += " s";
          break;
        case 5:
          RandomGrid(&in.points, &in.bounds, a * b * 2, &generator);
          name += " r";
          break;
        default:
          PointsOnGridLines(&in, a, b, kNearLine);
          name += " lines";
          break;
      }
      // The name gives a and b as drawn, not the enlarged arguments: " c5x12" was built with
      // CircularGrid 5, 17. Together with the round number it identifies the mixture in a failure
      // message.
      name += std::to_string(a) + "x" + std::to_string(b);
    }
    ExpectSame(name, &in);
  }
}

TEST(MeshTriangulate, TakesEachPathItHas) {
  // Inputs that exercise the location's fallbacks; if one stops doing so,
  // the comparisons above no longer cover that path.
  struct {
    const char* name;
    std::function<void(Input*)> make;
    // Judges from the counts whether the insertion took the path the case is there for.
    std::function<bool(const MeshStats&)> took;
  } cases[] = {
      {"a grid twice and a point beside one: dropped near a vertex and on one",
       [](Input* in) {
         UniformGrid(&in->points, &in->bounds, 5, 5);
         // The second grid repeats the first point for point, which provides the exact copies; the
         // point added below provides the near one.
         UniformGrid(&in->points, &in->bounds, 5, 5);
         in->Add(541, 72);  // a unit from the corner (540, 72)
       },
       [](const MeshStats& s) { return s.dropped.near > 0 && s.dropped.copies > 0; }},
      {"grid: walk only", [](Input* in) { UniformGrid(&in->points, &in->bounds, 20, 20); },
       [](const MeshStats& s) { return s.exhaustive == 0 && s.searched_around == 0 && !s.folded; }},
      {"spiral: slivers and a circling walk",
       [](Input* in) { SpiralGrid(&in->points, &in->bounds, 20, 20); },
       [](const MeshStats& s) {
         return s.irregular_made > 0 && s.searched_around > 0 && !s.folded;
       }},
      {"dense rings: a flip makes an edge twice, the mesh folds",
       [](Input* in) { CircularGrid(&in->points, &in->bounds, 50, 10); },
       [](const MeshStats& s) { return s.folded; }},
      {"coordinates below the normal range as vertices: still the walk",
       [](Input* in) {
         // Zero must lie well inside the rectangle, so that points with coordinates this small can
         // become vertices.
         in->bounds = {-200, -200, 400, 400};
         UniformGrid(&in->points, &in->bounds, 4, 4);
         // The smallest positive double. Its small multiples, such as 5 * tiny, are still exact.
         const double tiny = std::ldexp(1.0, -1074);
         in->Add(1e-320, 2);  // within reach of (-tiny, -tiny): dropped
         for (double y : {-130.0, 30.0, 130.0, 250.0}) in->Add(1e-310, y);
         in->Add(5 * tiny, 300);
         in->Add(200, -3 * tiny);
         // Added last and so tried first: it has to be a vertex already when (1e-320, 2), 2 units
         // away, is tried and dropped.
         in->Add(-tiny, -tiny);
       },
       [](const MeshStats& s) { return !s.whole_tree && s.exhaustive == 0; }},
      {"far beyond the rectangle, dropped: still the mesh",
       [](Input* in) {
         UniformGrid(&in->points, &in->bounds, 6, 6);
         // Both far points lie between two grids in the list, so they are met in the middle of the
         // run, and the insertion has to go on in the mesh after them. The predicate expects two
         // exhaustive searches, as many as there are far points.
         in->Add(1e305, 400);
         in->Add(300, -2e301);
         UniformGrid(&in->points, &in->bounds, 3, 3);
       },
       [](const MeshStats& s) { return !s.whole_tree && s.exhaustive == 2; }},
      {"a rectangle beyond range: the tree search throughout",
       [](Input* in) {
         // 2^300 is about 2e90, so this rectangle is far beyond what MeshTakes accepts.
         in->bounds = {0, 0, 1e305, 1e305};
         in->Add(3e304, 5e304);
         in->Add(7e304, 2e304);
       },
       [](const MeshStats& s) { return s.whole_tree; }},
  };
  for (const auto& c : cases) {
    Input in;
    c.make(&in);
    // New for each case, so that counts from one input cannot satisfy the predicate of the next.
    // ExpectSame fills it and compares the two insertions as well.
    MeshStats stats;
    ExpectSame(c.name, &in, &stats);
    EXPECT_TRUE(c.took(stats)) << c.name;
  }
}

TEST(ReferenceTriangulate, LeavesOutTheMessagesAlreadyWritten) {
  // The mesh store hands a run over to the tree store after writing
  // some of its messages: those must not appear twice.
  Input in;
  UniformGrid(&in.points, &in.bounds, 5, 5);
  in.Add(1000, -2.5);  // no enclosing triangle
  in.Add(384, 72);     // a duplicate
  in.Add(2000, 30);
  // Qualified, because inside a test body plain Run would find the member function of
  // testing::Test.
  Outcome all = ::Run(TriangulateReference, in.points, in.bounds);
  ASSERT_EQ(all.err,
            "No enclosing triangle for (2000, 30)\nNo enclosing triangle for (1000, -2.5)\n");
  Outcome later =
      ::Run([](TriangleTree* t, Point* p,
               const Bounds& b) { return TriangulateReferenceCounted(t, p, b, nullptr, 1); },
            in.points, in.bounds);
  // The full run writes two messages; with one to leave out, the first is missing and the second
  // remains.
  EXPECT_EQ(later.err, "No enclosing triangle for (1000, -2.5)\n");
  // The messages have been checked and differ on purpose. Made equal here, they let the comparison
  // cover the rest: leaving out messages must not change the tree.
  later.err = all.err;
  EXPECT_TRUE(later == all) << FirstDifference(later, all);
}

TEST(MeshTriangulate, RunsOutOfMemoryCleanly) {
  // Memory runs out at every stage of the insertion in turn: the result is
  // 1, and what is left is a sound tree without the outer corners.
  struct {
    const char* name;
    std::function<void(Input*)> make;
  } cases[] = {
      {"grid", [](Input* in) { UniformGrid(&in->points, &in->bounds, 12, 12); }},
      {"spiral with slivers", [](Input* in) { SpiralGrid(&in->points, &in->bounds, 20, 20); }},
      {"rings that fold the mesh",
       [](Input* in) { CircularGrid(&in->points, &in->bounds, 50, 10); }},
  };
  for (const auto& c : cases) {
    Input in;
    c.make(&in);
    // Holds the input points alone, so a triangle that still uses an outer corner is caught by the
    // lookup below.
    std::set<const Point*> inputs;
    for (const Point* p = in.points; p != nullptr; p = p->next) inputs.insert(p);
    // One capture spans all runs of the case, and its text is thrown away at the end.
    testing::internal::CaptureStderr();
    ResetAllocationCount();
    TriangleTree tree = nullptr;
    ASSERT_EQ(Triangulate(&tree, in.points, in.bounds), 0);
    // Read before the tree is freed. It counts the allocations of one complete run, which sets the
    // spacing of the failures below.
    long needed = AllocationCount();
    FreeTriangles(&tree);
    FailEachAllocationInTurn(
        [&] { return Triangulate(&tree, in.points, in.bounds); },
        [&](long n) {
          std::vector<Triangle*> order = TrianglesInOrder(tree);
          for (size_t i = 0; i < order.size(); ++i) {
            const Triangle* t = order[i];
            if (i > 0) {
              // Equal keys are allowed, so the check is for keys that do not fall along the
              // in-order.
              EXPECT_LE(order[i - 1]->key, t->key) << c.name;
            }
            EXPECT_EQ(t->flags, 0u) << c.name;
            for (const Point* v : t->vertex) {
              ASSERT_TRUE(inputs.count(v)) << c.name << ", allocation " << n << " failing";
              // The vertex must list the triangle exactly once: none would mean a link was not
              // made, two that one was made again.
              int refs = 0;
              for (const TriangleRef* r = v->triangles; r != nullptr; r = r->next)
                refs += r->triangle == t;
              EXPECT_EQ(refs, 1) << c.name;
            }
          }
          FreeTriangles(&tree);
          // With the tree gone, an entry still in a list would belong to a triangle that was given
          // up when memory ran out but not unlinked.
          for (const Point* p = in.points; p != nullptr; p = p->next)
            ASSERT_EQ(p->triangles, nullptr) << c.name << ", allocation " << n << " failing";
        },
        1 + needed / 60);
    // An assertion that fails in the check returns from the check before its own FreeTriangles, so
    // a tree can still be standing here.
    FreeTriangles(&tree);
    // Ends the capture, without which the next case could not start its own.
    testing::internal::GetCapturedStderr();
  }
}
