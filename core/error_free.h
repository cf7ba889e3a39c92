// Error-free transformations of IEEE double arithmetic (Dekker, Knuth): each
// returns the rounded result of one operation together with its rounding
// error, so that hi + lo is the exact value. The exact orientation test and
// the correctly rounded sine and cosine are built on them.
//
// Every operation is one IEEE double operation in the written order; a fused
// multiply-add or a wider intermediate would break the error terms, which is
// why the build passes -ffp-contract=off. Exact unless an intermediate
// overflows or falls below the normal range.
#pragma once

struct DoubleDouble {
  double hi, lo;  // value hi + lo, |lo| <= half an ulp of hi
};

inline DoubleDouble TwoSum(double a, double b) {
  double s = a + b;
  double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

inline DoubleDouble TwoDiff(double a, double b) {
  double s = a - b;
  double bb = a - s;
  return {s, (a - (s + bb)) + (bb - b)};
}

// REQUIRES: |a| >= |b| or a == 0.
inline DoubleDouble FastTwoSum(double a, double b) {
  double s = a + b;
  return {s, b - (s - a)};
}

// Splits a into two halves of 26 bits each, hi + lo == a.
inline void Split(double a, double* hi, double* lo) {
  double c = 134217729.0 * a;  // 2^27 + 1
  *hi = c - (c - a);
  *lo = a - *hi;
}

inline DoubleDouble TwoProd(double a, double b) {
  double p = a * b;
  double ah, al, bh, bl;
  Split(a, &ah, &al);
  Split(b, &bh, &bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
