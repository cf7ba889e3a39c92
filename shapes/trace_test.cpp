// Tracing silhouettes: masks drawn as text traced into rings whose count,
// area and place are known, the simplification's bound on a large disc, and
// the shrinking of masks too large to trace.
#include "shapes/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A mask from rows of text, the first row at the top; '#' is inside.
Mask Drawn(const std::vector<std::string>& rows) {
  Mask mask;
  mask.height = static_cast<int>(rows.size());
  mask.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (const std::string& row : rows)
    for (char c : row) mask.inside.push_back(c == '#');
  return mask;
}

std::vector<std::string> Rows(const Mask& mask) {
  std::vector<std::string> rows;
  for (int y = 0; y < mask.height; ++y) {
    std::string row;
    for (int x = 0; x < mask.width; ++x)
      row += mask.inside[static_cast<size_t>(y) * mask.width + x] ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// The boundary runs through the middles between pixel centres: a block of
// w x h pixels becomes its rectangle of centres grown by half a pixel with
// the corners cut, of area w h - 1/2; a lone pixel a diamond of area 1/2.
TEST(Trace, MasksIntoRings) {
  struct {
    const char* name;
    std::vector<std::string> rows;
    size_t rings;
    double area;
    std::vector<size_t> corners;  // of each ring, largest first
    Bounds box;                   // with y up: row 0 is the top
  } cases[] = {
      {"nothing inside", {"...", "..."}, 0, 0, {}, {0, 0, 0, 0}},
      {"a lone pixel", {"...", ".#.", "..."}, 1, 0.5, {4}, {0.5, 0.5, 1.5, 1.5}},
      {"a block at the image's edges", {"###", "###"}, 1, 5.5, {8}, {-0.5, -0.5, 2.5, 1.5}},
      {"a pixel in the top row sits high",
       {"#..", "...", "..."},
       1,
       0.5,
       {4},
       {-0.5, 1.5, 0.5, 2.5}},
      {"a frame: a ring and its hole", {"###", "#.#", "###"}, 2, 8, {8, 4}, {-0.5, -0.5, 2.5, 2.5}},
      {"pixels touching at a corner stay apart",
       {"#.", ".#"},
       2,
       1,
       {4, 4},
       {-0.5, -0.5, 1.5, 1.5}},
      {"an L", {"#.", "##"}, 1, 2.5, {6}, {-0.5, -0.5, 1.5, 1.5}},
  };
  for (const auto& c : cases) {
    Outline out;
    out.rings.push_back({{9, 9}, {10, 9}, {9, 10}});  // replaced
    ASSERT_EQ(TraceMask(Drawn(c.rows), 0, &out), 0) << c.name;
    ASSERT_EQ(out.rings.size(), c.rings) << c.name;
    if (c.rings == 0) continue;
    EXPECT_DOUBLE_EQ(OutlineArea(out), c.area) << c.name;
    // Straight runs are simplified away, but for the two vertices each
    // ring's simplifying is anchored at.
    std::vector<size_t> vertices;
    for (const auto& ring : out.rings) vertices.push_back(ring.size());
    std::sort(vertices.begin(), vertices.end(), std::greater<size_t>());
    for (size_t r = 0; r < c.rings; ++r) {
      EXPECT_GE(vertices[r], c.corners[r]) << c.name << " ring " << r;
      EXPECT_LE(vertices[r], c.corners[r] + 2) << c.name << " ring " << r;
    }
    Bounds box = OutlineBox(out);
    EXPECT_EQ(box.minx, c.box.minx) << c.name;
    EXPECT_EQ(box.miny, c.box.miny) << c.name;
    EXPECT_EQ(box.maxx, c.box.maxx) << c.name;
    EXPECT_EQ(box.maxy, c.box.maxy) << c.name;
    OutlinePoint where;
    EXPECT_FALSE(OutlineCrosses(out, &where)) << c.name;
  }
}

// A disc of radius 200 pixels, whose traced boundary has over a thousand
// crossings within a pixel of the circle: a few hundred vertices are left,
// fewer at a larger tolerance, and the chords between them cut the disc by
// at most the tolerance.
TEST(Trace, SimplifiesWithinTheTolerance) {
  const int side = 501;
  const double r = 200, c = 250;
  Mask mask;
  mask.width = mask.height = side;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) mask.inside.push_back(std::hypot(x - c, y - c) <= r);
  for (double tolerance : {0.5, 2.0}) {
    Outline out;
    ASSERT_EQ(TraceMask(mask, tolerance, &out), 0);
    ASSERT_EQ(out.rings.size(), 1u);
    const auto& ring = out.rings[0];
    EXPECT_LT(ring.size(), tolerance < 1 ? 350u : 60u) << tolerance;
    EXPECT_GT(ring.size(), 16u) << tolerance;
    for (const OutlinePoint& p : ring)
      EXPECT_NEAR(std::hypot(p.x - c, p.y - c), r, 1.0) << tolerance;
    double area = OutlineArea(out), disc = M_PI * r * r;
    EXPECT_LT(area, disc + 2 * M_PI * r * 1.0) << tolerance;
    EXPECT_GT(area, disc - 2 * M_PI * r * (1.0 + tolerance)) << tolerance;
  }
}

TEST(Trace, ShrinksLargeMasksByWholeFactors) {
  struct {
    const char* name;
    std::vector<std::string> rows;
    int most;
    std::vector<std::string> shrunk;
  } cases[] = {
      {"small enough already", {"#.", ".#"}, 2, {"#.", ".#"}},
      {"by two: half of a block is enough", {"##..", "....", "....", "...."}, 2, {"#.", ".."}},
      {"by two: a quarter is not", {"#...", "....", "..##", "..##"}, 2, {"..", ".#"}},
      {"by three: the cut-short blocks at the edge count their own pixels",
       {"...#.", "....#", "...#.", "##...", "...##"},
       2,
       {".#", ".#"}},
  };
  for (const auto& c : cases) {
    Mask mask = Drawn(c.rows);
    ShrinkMask(&mask, c.most);
    EXPECT_EQ(Rows(mask), c.shrunk) << c.name;
    EXPECT_EQ(mask.inside.size(), static_cast<size_t>(mask.width) * mask.height) << c.name;
  }
}
