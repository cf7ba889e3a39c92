// ExactSin and ExactCos against MPFR's correctly rounded sin and cos, over
// the angles the ring and spiral generators form, random arguments, and
// arguments built to lie a hair from a midpoint between two doubles.
#include "core/exact_trig.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

class Reference {
 public:
  Reference() {
    mpfr_init2(in_, 53);
    mpfr_init2(out_, 53);
  }
  ~Reference() {
    mpfr_clear(in_);
    mpfr_clear(out_);
  }
  double Sin(double x) {
    mpfr_set_d(in_, x, MPFR_RNDN);
    mpfr_sin(out_, in_, MPFR_RNDN);
    return mpfr_get_d(out_, MPFR_RNDN);
  }
  double Cos(double x) {
    mpfr_set_d(in_, x, MPFR_RNDN);
    mpfr_cos(out_, in_, MPFR_RNDN);
    return mpfr_get_d(out_, MPFR_RNDN);
  }

 private:
  mpfr_t in_, out_;
};

std::string Hex(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

// Compares both functions at x; returns the number of mismatches (at most
// the first few are reported).
int Check(Reference* ref, double x, int* reported) {
  int bad = 0;
  const double s = ref->Sin(x), c = ref->Cos(x);
  if (ExactSin(x) != s) {
    ++bad;
    if ((*reported)++ < 5)
      ADD_FAILURE() << "sin " << Hex(x) << ": " << Hex(ExactSin(x)) << " != " << Hex(s);
  }
  if (ExactCos(x) != c) {
    ++bad;
    if ((*reported)++ < 5)
      ADD_FAILURE() << "cos " << Hex(x) << ": " << Hex(ExactCos(x)) << " != " << Hex(c);
  }
  return bad;
}

double TwoPi() { return 2.0 * std::atan2(0.0, -1.0); }

}  // namespace

TEST(ExactTrig, RingAndSpiralAngles) {
  Reference ref;
  int reported = 0, bad = 0;
  const double two_pi = TwoPi();
  // Rings: k * (2 pi / m).
  for (int m = 3; m <= 300; ++m) {
    const double step = two_pi / m;
    for (int k = 0; k < m; ++k) bad += Check(&ref, k * step, &reported);
  }
  // Spirals: i * 2 pi / m + o * 2 pi / n.
  for (int m = 3; m <= 24; ++m)
    for (int n = 3; n <= 24; ++n)
      for (int o = 0; o < n; ++o) {
        const double turn = o * two_pi / n;
        for (int i = 0; i < m; ++i) bad += Check(&ref, i * two_pi / m + turn, &reported);
      }
  EXPECT_EQ(bad, 0);
}

TEST(ExactTrig, RandomArguments) {
  Reference ref;
  std::mt19937_64 gen(19);
  std::uniform_real_distribution<double> angle(-13.0, 13.0);
  std::uniform_real_distribution<double> exponent(-30.0, 20.0);
  int reported = 0, bad = 0;
  for (int i = 0; i < 100000; ++i) bad += Check(&ref, angle(gen), &reported);
  // Any size up to the limit, both signs.
  for (int i = 0; i < 20000; ++i) {
    double x = std::exp2(exponent(gen));
    bad += Check(&ref, i % 2 ? x : -x, &reported);
  }
  // The doubles nearest multiples of pi/2, where the reduced argument is
  // tiny and all its bits come from the constant's tail.
  for (int n = 1; n <= 2000; ++n) {
    double x = n * 0x1.921fb54442d18p+0;
    for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e9)})
      bad += Check(&ref, y, &reported);
  }
  for (double x : {0.0, -0.0, 0x1p-27, 0x1p-1074, 1.0, kExactTrigLimit, -kExactTrigLimit})
    bad += Check(&ref, x, &reported);
  EXPECT_EQ(bad, 0);
  EXPECT_TRUE(std::isnan(ExactSin(INFINITY)));
  EXPECT_TRUE(std::isnan(ExactCos(NAN)));
}

// The fixed-point path on its own, at the ring angles and at random ones.
TEST(ExactTrig, FixedPointPath) {
  Reference ref;
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> angle(-13.0, 13.0);
  std::uniform_real_distribution<double> exponent(-27.0, 20.0);
  int bad = 0;
  auto check = [&](double x) {
    if (ExactTrigFixed(x, true) != ref.Sin(x) || ExactTrigFixed(x, false) != ref.Cos(x)) {
      if (bad++ < 5) ADD_FAILURE() << Hex(x);
    }
  };
  for (int k = 1; k < 60; ++k) check(k * (TwoPi() / 60));
  for (int i = 0; i < 3000; ++i) check(angle(gen));
  for (int i = 0; i < 1000; ++i) check(std::exp2(exponent(gen)));
  for (int n = 1; n <= 200; ++n) check(n * 0x1.921fb54442d18p+0);
  EXPECT_EQ(bad, 0);
}

// For small x, sin x = x - x^3/6 + ... and cos x = 1 - x^2/2 + ...; where
// x^3/6 (or x^2/2) is an odd multiple of half the gap between doubles, the
// value lies within about 2^-50 of a gap from a midpoint: the quick bound
// cannot decide these, the fixed-point path must.
TEST(ExactTrig, NearMidpoints) {
  Reference ref;
  mpfr_t t;
  mpfr_init2(t, 200);
  int reported = 0, bad = 0, cases = 0;
  for (int e = -25; e <= -20; ++e)
    for (int odd = 1; odd <= 41; odd += 2) {
      // sin: x^3 = 6 * odd * 2^(e - 54), x in [2^(e-1), 2^e).
      mpfr_set_ui(t, 6 * odd, MPFR_RNDN);
      mpfr_mul_2si(t, t, e - 54, MPFR_RNDN);
      mpfr_cbrt(t, t, MPFR_RNDN);
      double x = mpfr_get_d(t, MPFR_RNDN);
      if (std::ilogb(x) == e - 1) {
        bad += Check(&ref, x, &reported);
        bad += Check(&ref, -x, &reported);
        ++cases;
      }
    }
  for (int odd = 1; odd <= 401; odd += 2) {
    // cos: x^2 / 2 = odd * 2^-54.
    mpfr_set_ui(t, odd, MPFR_RNDN);
    mpfr_mul_2si(t, t, -53, MPFR_RNDN);
    mpfr_sqrt(t, t, MPFR_RNDN);
    double x = mpfr_get_d(t, MPFR_RNDN);
    bad += Check(&ref, x, &reported);
    ++cases;
  }
  mpfr_clear(t);
  EXPECT_GT(cases, 200);
  EXPECT_EQ(bad, 0);
}
