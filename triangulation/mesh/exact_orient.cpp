#include "triangulation/mesh/exact_orient.h"

#include <cmath>

#include "core/error_free.h"

namespace {

// Adds b to the expansion e[0..n) (non-overlapping, increasing magnitude),
// dropping zero components. Returns the new length.
int Grow(double* e, int n, double b) {
  int m = 0;
  double q = b;
  for (int i = 0; i < n; ++i) {
    DoubleDouble s = TwoSum(q, e[i]);
    q = s.hi;
    if (s.lo != 0.0) e[m++] = s.lo;
  }
  if (q != 0.0 || m == 0) e[m++] = q;
  return m;
}

int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// Coordinates for which no product of coordinate differences underflows or
// overflows, so that the double expansions below are exact.
bool Moderate(double v) {
  double a = std::fabs(v);
  return v == 0.0 || (a >= 0x1p-300 && a <= 0x1p300);
}

// The orientation for any finite coordinates, in binary128: the product of
// two doubles is exact there (106 of 113 bits, and an exponent range no
// product of doubles leaves), and so is a sum formed by error-free
// additions. The determinant, multiplied out, is the sum of six products.
int WideOrient(const Point* a, const Point* b, const Point* c) {
  using Wide = __float128;
  const Wide terms[6] = {
      Wide(a->x) * b->y,    -(Wide(a->x) * c->y), -(Wide(c->x) * b->y),
      -(Wide(a->y) * b->x), Wide(a->y) * c->x,    Wide(c->y) * b->x,
  };
  Wide e[8];
  int n = 0;
  for (Wide term : terms) {
    int m = 0;
    Wide q = term;
    for (int i = 0; i < n; ++i) {
      Wide x = q + e[i];
      Wide bv = x - q;
      Wide av = x - bv;
      Wide lo = (q - av) + (e[i] - bv);
      q = x;
      if (lo != 0) e[m++] = lo;
    }
    if (q != 0 || m == 0) e[m++] = q;
    n = m;
  }
  return e[n - 1] > 0 ? 1 : (e[n - 1] < 0 ? -1 : 0);
}

int ExactOrient(const Point* a, const Point* b, const Point* c) {
  if (!Moderate(a->x) || !Moderate(a->y) || !Moderate(b->x) || !Moderate(b->y) || !Moderate(c->x) ||
      !Moderate(c->y))
    return WideOrient(a, b, c);
  const DoubleDouble dx0 = TwoDiff(a->x, c->x);
  const DoubleDouble dy1 = TwoDiff(b->y, c->y);
  const DoubleDouble dy0 = TwoDiff(a->y, c->y);
  const DoubleDouble dx1 = TwoDiff(b->x, c->x);
  const double left[4][2] = {
      {dx0.hi, dy1.hi}, {dx0.hi, dy1.lo}, {dx0.lo, dy1.hi}, {dx0.lo, dy1.lo}};
  const double right[4][2] = {
      {dy0.hi, dx1.hi}, {dy0.hi, dx1.lo}, {dy0.lo, dx1.hi}, {dy0.lo, dx1.lo}};
  double e[32];
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    DoubleDouble l = TwoProd(left[i][0], left[i][1]);
    n = Grow(e, n, l.lo);
    n = Grow(e, n, l.hi);
    DoubleDouble r = TwoProd(right[i][0], right[i][1]);
    n = Grow(e, n, -r.lo);
    n = Grow(e, n, -r.hi);
  }
  return Sign(e[n - 1]);  // the largest component decides the sign
}

}  // namespace

int OrientSign(const Point* a, const Point* b, const Point* c) {
  double left = (a->x - c->x) * (b->y - c->y);
  double right = (a->y - c->y) * (b->x - c->x);
  double det = left - right;
  // Shewchuk's bound for this evaluation: beyond it the sign is certain.
  const double kEpsilon = 1.1102230246251565e-16;  // 2^-53
  const double kBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
  // (The absolute term covers products that fell below the normal range,
  // with an error of their own; it is lost in the sum otherwise. NaN from
  // overflow fails both tests.)
  double bound = kBound * (std::fabs(left) + std::fabs(right)) + 0x1p-1060;
  if (det > bound || -det > bound) return Sign(det);
  return ExactOrient(a, b, c);
}

int OrientPerturbed(const Point* a, const Point* b, const Point* q) {
  int s = OrientSign(a, b, q);
  if (s != 0) return s;
  // d/dq.x of the orientation is a.y - b.y, d/dq.y is b.x - a.x.
  if (a->y != b->y) return a->y > b->y ? 1 : -1;
  return b->x > a->x ? 1 : -1;
}
