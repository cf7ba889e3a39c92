#include "triangulation/fast/exact_orient.h"

#include <cmath>

namespace {

// Error-free transformations: each returns the rounded result and stores the
// rounding error, so that hi + lo is the exact value. They rely on IEEE
// double arithmetic without fused multiply-add, which the build enforces.
double TwoSum(double a, double b, double* lo) {
  double x = a + b;
  double bv = x - a;
  double av = x - bv;
  *lo = (a - av) + (b - bv);
  return x;
}

double TwoDiff(double a, double b, double* lo) {
  double x = a - b;
  double bv = a - x;
  double av = x + bv;
  *lo = (a - av) + (bv - b);
  return x;
}

void Split(double a, double* hi, double* lo) {
  const double kSplitter = 134217729.0;  // 2^27 + 1
  double c = kSplitter * a;
  double big = c - a;
  *hi = c - big;
  *lo = a - *hi;
}

double TwoProduct(double a, double b, double* lo) {
  double x = a * b;
  double ahi, alo, bhi, blo;
  Split(a, &ahi, &alo);
  Split(b, &bhi, &blo);
  double err = x - ahi * bhi;
  err -= alo * bhi;
  err -= ahi * blo;
  *lo = alo * blo - err;
  return x;
}

// Adds b to the expansion e[0..n) (non-overlapping, increasing magnitude),
// dropping zero components. Returns the new length.
int Grow(double* e, int n, double b) {
  int m = 0;
  double q = b;
  for (int i = 0; i < n; ++i) {
    double lo;
    q = TwoSum(q, e[i], &lo);
    if (lo != 0.0) e[m++] = lo;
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
  double a0, b0, c0, d0;
  double a1 = TwoDiff(a->x, c->x, &a0);
  double b1 = TwoDiff(b->y, c->y, &b0);
  double c1 = TwoDiff(a->y, c->y, &c0);
  double d1 = TwoDiff(b->x, c->x, &d0);
  const double left[4][2] = {{a1, b1}, {a1, b0}, {a0, b1}, {a0, b0}};
  const double right[4][2] = {{c1, d1}, {c1, d0}, {c0, d1}, {c0, d0}};
  double e[32];
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    double lo, hi = TwoProduct(left[i][0], left[i][1], &lo);
    n = Grow(e, n, lo);
    n = Grow(e, n, hi);
    hi = TwoProduct(right[i][0], right[i][1], &lo);
    n = Grow(e, n, -lo);
    n = Grow(e, n, -hi);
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
