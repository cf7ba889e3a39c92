// The largest piece of an outline: holes count against the ring around
// them, an island in a hole is a piece of its own, and an outline of one
// piece is left as it is.
#include "shapes/outline_pieces.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A square ring of side from (x, y).
std::vector<OutlinePoint> Square(double x, double y, double side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

}  // namespace

TEST(OutlinePieces, KeepTheLargestByAreaWithItsHoles) {
  struct {
    const char* name;
    std::vector<std::vector<OutlinePoint>> rings;
    std::vector<size_t> kept;  // the rings that stay, in order
    size_t left_out;
    double share;
  } cases[] = {
      {"one square", {Square(0, 0, 10)}, {0}, 0, 0},
      {"a square with a hole", {Square(0, 0, 10), Square(2, 2, 6)}, {0, 1}, 0, 0},
      {"a speck beside a square", {Square(0, 0, 1), Square(10, 0, 10)}, {1}, 1, 1.0 / 101},
      // The frame's ring is the larger, its area (100 - 64) the smaller.
      {"a thin frame beside a solid square",
       {Square(0, 0, 10), Square(1, 1, 8), Square(20, 0, 7)},
       {2},
       1,
       36.0 / 85},
      // A dot in the frame's hole is a piece apart; the frame stays.
      {"a frame holding a dot",
       {Square(0, 0, 10), Square(2, 2, 6), Square(4, 4, 2)},
       {0, 1},
       1,
       4.0 / 68},
      {"two equal squares: the first", {Square(0, 0, 5), Square(10, 0, 5)}, {0}, 1, 0.5},
  };
  for (const auto& c : cases) {
    Outline outline;
    outline.rings = c.rings;
    size_t left_out = 99;
    double share = -1;
    KeepLargestPiece(&outline, &left_out, &share);
    std::vector<std::vector<OutlinePoint>> expected;
    for (size_t k : c.kept) expected.push_back(c.rings[k]);
    ASSERT_EQ(outline.rings.size(), expected.size()) << c.name;
    for (size_t k = 0; k < expected.size(); ++k)
      EXPECT_EQ(outline.rings[k][0].x, expected[k][0].x) << c.name << " ring " << k;
    EXPECT_EQ(left_out, c.left_out) << c.name;
    EXPECT_NEAR(share, c.share, 1e-12) << c.name;
  }
}
