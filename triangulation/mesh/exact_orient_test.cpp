#include "triangulation/mesh/exact_orient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

Point P(double x, double y) { return Point{-1, x, y, nullptr, nullptr}; }

// Coordinates k * 2^-20 with |k| < 2^40: the determinant is an exact 128-bit
// integer in units of 2^-40.
int IntegerSign(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
  __int128 d =
      static_cast<__int128>(ax - cx) * (by - cy) - static_cast<__int128>(ay - cy) * (bx - cx);
  return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

}  // namespace

TEST(OrientSign, AgreesWithIntegerArithmeticNearCollinearity) {
  // Points on and next to lines, where the floating-point estimate of the
  // determinant is all rounding: the sign must still be exact.
  std::mt19937_64 random(3);
  const double unit = std::ldexp(1.0, -20);
  int zeros = 0;
  for (int i = 0; i < 20000; ++i) {
    int64_t span = int64_t(1) << (10 + random() % 29);
    auto coordinate = [&] { return static_cast<int64_t>(random() % span) - span / 2; };
    int64_t ax = coordinate(), ay = coordinate();
    int64_t dx = coordinate(), dy = coordinate();
    int64_t t = static_cast<int64_t>(random() % 7) - 3;
    // c on the line a + s (d - a) for s = t, nudged by -1..1 units.
    int64_t cx = ax + t * (dx - ax) + static_cast<int64_t>(random() % 3) - 1;
    int64_t cy = ay + t * (dy - ay) + static_cast<int64_t>(random() % 3) - 1;
    if (std::llabs(cx) >= (int64_t(1) << 40) || std::llabs(cy) >= (int64_t(1) << 40)) continue;
    Point a = P(ax * unit, ay * unit), b = P(dx * unit, dy * unit), c = P(cx * unit, cy * unit);
    int want = IntegerSign(ax, ay, dx, dy, cx, cy);
    zeros += want == 0;
    ASSERT_EQ(OrientSign(&a, &b, &c), want)
        << ax << " " << ay << " " << dx << " " << dy << " " << cx << " " << cy;
  }
  EXPECT_GT(zeros, 1000);  // the table holds exact collinearity too
}

TEST(OrientPerturbed, NeverZeroAndBreaksTiesAsTheNudgeDoes) {
  struct {
    double ax, ay, bx, by, qx, qy;
    int want;
  } cases[] = {
      {0, 0, 10, 0, 5, 1, 1},    // plainly left of a->b
      {0, 0, 10, 0, 5, -1, -1},  // plainly right
      {0, 0, 10, 0, 5, 0, 1},    // on a horizontal line: q moves up by e^2
      {10, 0, 0, 0, 5, 0, -1},   // the same line the other way
      {0, 0, 0, 10, 0, 5, -1},   // on a vertical line: q moves right by e
      {0, 10, 0, 0, 0, 5, 1},   {0, 0, 10, 10, 5, 5, -1},  // on a diagonal: the e term decides
  };
  for (const auto& c : cases) {
    Point a = P(c.ax, c.ay), b = P(c.bx, c.by), q = P(c.qx, c.qy);
    EXPECT_EQ(OrientPerturbed(&a, &b, &q), c.want)
        << c.ax << "," << c.ay << " " << c.bx << "," << c.by;
    // Seen from the other side the moved point is on the other side.
    EXPECT_EQ(OrientPerturbed(&b, &a, &q), -c.want);
  }
}

TEST(OrientSign, ExactBelowAndBeyondTheNormalRange) {
  // Where products of coordinates underflow or overflow a double, in both
  // the estimate and its error terms.
  const double tiny = std::ldexp(1.0, -1074);  // the smallest subnormal
  std::mt19937_64 random(11);
  for (int i = 0; i < 2000; ++i) {
    // Multiples k * unit with |k| < 2^20: the sign of the integer
    // determinant is the sign.
    const double unit = i % 2 ? tiny : std::ldexp(1.0, 1000);
    int64_t k[6];
    for (int64_t& v : k) v = static_cast<int64_t>(random() % (1 << 20)) - (1 << 19);
    if (i % 3 == 0) {  // collinear, or one unit off
      k[4] = k[0] + 2 * (k[2] - k[0]);
      k[5] = k[1] + 2 * (k[3] - k[1]) + static_cast<int64_t>(random() % 3) - 1;
    }
    Point a = P(k[0] * unit, k[1] * unit), b = P(k[2] * unit, k[3] * unit),
          c = P(k[4] * unit, k[5] * unit);
    ASSERT_EQ(OrientSign(&a, &b, &c), IntegerSign(k[0], k[1], k[2], k[3], k[4], k[5]))
        << i << ": " << k[0] << " " << k[1] << " " << k[2] << " " << k[3] << " " << k[4] << " "
        << k[5];
  }
  // Moderate and extreme coordinates mixed: (1, 1), (B, B) and a point a
  // hair above the line y = x near 0. The determinant is d (B - 1).
  const double big = std::ldexp(1.0, 600), e = std::ldexp(1.0, -600), d = std::ldexp(1.0, -652);
  struct {
    double cx, cy;
    int want;
  } cases[] = {{e, e + d, 1}, {e, e, 0}, {e + d, e, -1}, {tiny, 2 * tiny, 1}, {0, tiny, 1}};
  for (const auto& c : cases) {
    Point a = P(1, 1), b = P(big, big), q = P(c.cx, c.cy);
    EXPECT_EQ(OrientSign(&a, &b, &q), c.want) << c.cx << " " << c.cy;
    EXPECT_EQ(OrientSign(&b, &a, &q), -c.want) << c.cx << " " << c.cy;
  }
}
