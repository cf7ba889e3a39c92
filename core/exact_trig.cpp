#include "core/exact_trig.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/error_free.h"

namespace {

// ---- Double-double arithmetic (core/error_free.h): every operation below
// is one IEEE double operation in the written order.

using DD = DoubleDouble;

DD Add(DD a, DD b) {
  DD s = TwoSum(a.hi, b.hi);
  DD t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

DD Mul(DD a, DD b) {
  DD p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

// a / d for a small exact integer d.
DD Div(DD a, double d) {
  double q1 = a.hi / d;
  DD p = TwoProd(q1, d);
  double r = ((a.hi - p.hi) - p.lo) + a.lo;
  return FastTwoSum(q1, r / d);
}

// pi/2 as three doubles, each the double nearest what the ones before leave.
constexpr double kHalfPi1 = 0x1.921fb54442d18p+0;
constexpr double kHalfPi2 = 0x1.1a62633145c07p-54;
constexpr double kHalfPi3 = -0x1.f1976b7ed8fbcp-110;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// Series to the 29th power: for |r| <= pi/4 + 2^-40 the first term left out
// is below 2^-110 of the sum. The terms from the 19th power on stay below
// 2^-63 of the sum, so plain doubles carry them; the rest are double-double.
constexpr int kTerms = 15;      // powers 0 .. 14 of r^2
constexpr int kDoubleFrom = 9;  // the terms summed in plain doubles

struct Coefficients {
  DD sine[kTerms];    // (-1)^k / (2k+1)!
  DD cosine[kTerms];  // (-1)^k / (2k)!
};

// Each coefficient is the one before divided by an exact integer: k
// divisions of relative error below 2^-104 each.
const Coefficients& SeriesCoefficients() {
  static const Coefficients table = [] {
    Coefficients c;
    c.sine[0] = c.cosine[0] = {1.0, 0.0};
    for (int k = 1; k < kTerms; ++k) {
      DD s = Div(c.sine[k - 1], (2.0 * k) * (2.0 * k + 1.0));
      DD o = Div(c.cosine[k - 1], (2.0 * k - 1.0) * (2.0 * k));
      c.sine[k] = {-s.hi, -s.lo};
      c.cosine[k] = {-o.hi, -o.lo};
    }
    return c;
  }();
  return table;
}

// Sum of coefficient[k] z^k by Horner's rule.
DD Series(const DD* coefficient, DD z) {
  double tail = coefficient[kTerms - 1].hi;
  for (int k = kTerms - 2; k >= kDoubleFrom; --k) tail = coefficient[k].hi + z.hi * tail;
  DD p = {tail, 0.0};
  for (int k = kDoubleFrom - 1; k >= 0; --k) p = Add(coefficient[k], Mul(p, z));
  return p;
}

DD SinSeries(DD r) { return Mul(r, Series(SeriesCoefficients().sine, Mul(r, r))); }

DD CosSeries(DD r) { return Series(SeriesCoefficients().cosine, Mul(r, r)); }

// ---- Fixed point with 32-bit limbs: value = N / 2^(32 (size - 1)), so the
// top limb is the integer part. Only non-negative values; signs are kept
// apart. Used only when the double-double bound cannot decide.

using Fixed = std::vector<uint32_t>;

// The fraction of pi in hexadecimal, 576 bits.
constexpr uint32_t kPiFraction[] = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0,
    0x082EFA98, 0xEC4E6C89, 0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C,
    0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917, 0x9216D5D9, 0x8979FB1B,
};

bool IsZero(const Fixed& a) {
  for (uint32_t w : a)
    if (w != 0) return false;
  return true;
}

bool Less(const Fixed& a, const Fixed& b) {
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

void AddTo(Fixed* a, const Fixed& b) {
  uint64_t carry = 0;
  for (size_t i = 0; i < a->size(); ++i) {
    uint64_t t = static_cast<uint64_t>((*a)[i]) + b[i] + carry;
    (*a)[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
}

// REQUIRES: *a >= b.
void SubFrom(Fixed* a, const Fixed& b) {
  uint64_t borrow = 0;
  for (size_t i = 0; i < a->size(); ++i) {
    uint64_t t = static_cast<uint64_t>((*a)[i]) - b[i] - borrow;
    (*a)[i] = static_cast<uint32_t>(t);
    borrow = (t >> 32) != 0 ? 1 : 0;
  }
}

// a * b, truncated to the same number of fraction bits.
// REQUIRES: the product is below 2^32.
Fixed Mul(const Fixed& a, const Fixed& b) {
  const size_t n = a.size();
  std::vector<uint32_t> full(2 * n, 0);
  for (size_t i = 0; i < n; ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < n; ++j) {
      uint64_t t = static_cast<uint64_t>(a[i]) * b[j] + full[i + j] + carry;
      full[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    full[i + n] = static_cast<uint32_t>(carry);
  }
  return Fixed(full.begin() + (n - 1), full.begin() + (2 * n - 1));
}

void MulSmall(Fixed* a, uint32_t m) {
  uint64_t carry = 0;
  for (uint32_t& w : *a) {
    uint64_t t = static_cast<uint64_t>(w) * m + carry;
    w = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
}

void DivSmall(Fixed* a, uint32_t d) {
  uint64_t rem = 0;
  for (size_t i = a->size(); i-- > 0;) {
    uint64_t cur = (rem << 32) | (*a)[i];
    (*a)[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
}

void SetBit(Fixed* a, int bit) { (*a)[bit / 32] |= 1u << (bit % 32); }

bool Bit(const Fixed& a, int bit) { return ((a[bit / 32] >> (bit % 32)) & 1u) != 0; }

// REQUIRES: 2^-27 <= x < 2^32 and at least 80 fraction bits, so that x is
// held exactly.
Fixed FixedOf(double x, size_t limbs) {
  Fixed a(limbs, 0);
  int e;
  double m = std::frexp(x, &e);
  uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 53));
  int shift = e - 53 + 32 * static_cast<int>(limbs - 1);
  for (int b = 0; b < 53; ++b)
    if ((mant >> b) & 1u) SetBit(&a, shift + b);
  return a;
}

// The double nearest a (ties to even).
double RoundFixed(const Fixed& a) {
  const int bits = 32 * static_cast<int>(a.size());
  int top = bits - 1;
  while (top >= 0 && !Bit(a, top)) --top;
  if (top < 0) return 0.0;
  const int low = top - 52;  // lowest bit kept
  uint64_t mant = 0;
  for (int b = top; b >= low && b >= 0; --b) mant = (mant << 1) | (Bit(a, b) ? 1u : 0u);
  if (low > 0) {
    bool half = Bit(a, low - 1);
    bool sticky = false;
    for (int b = low - 2; b >= 0 && !sticky; --b) sticky = Bit(a, b);
    if (half && (sticky || (mant & 1u) != 0)) ++mant;
  }
  const int fraction_bits = 32 * static_cast<int>(a.size() - 1);
  return std::ldexp(static_cast<double>(mant), (low > 0 ? low : 0) - fraction_bits);
}

// Rounds a, known only to within delta; non-zero when a - delta and
// a + delta round differently (or delta reaches zero), *result then being
// the rounding of a itself.
int RoundDecided(const Fixed& a, const Fixed& delta, double* result) {
  *result = RoundFixed(a);
  if (Less(a, delta)) return 1;
  Fixed below = a, above = a;
  SubFrom(&below, delta);
  AddTo(&above, delta);
  return RoundFixed(below) != *result || RoundFixed(above) != *result;
}

// sin |r| or cos r by the series, |r| < 1.
Fixed FixedSeries(const Fixed& r, bool sine) {
  const size_t limbs = r.size();
  Fixed r2 = Mul(r, r);
  Fixed term(limbs, 0), sum;
  if (sine) {
    term = r;
  } else {
    term[limbs - 1] = 1;
  }
  sum = term;
  for (uint32_t k = 1;; ++k) {
    term = Mul(term, r2);
    DivSmall(&term, sine ? (2 * k) * (2 * k + 1) : (2 * k - 1) * (2 * k));
    if (IsZero(term)) break;
    if (k % 2 == 1) {
      SubFrom(&sum, term);
    } else {
      AddTo(&sum, term);
    }
  }
  return sum;
}

// The correctly rounded value of +-sin r or +-cos r, r = ax - n pi/2, with
// `limbs` limbs of 32 bits; non-zero when this precision cannot decide,
// *result then being the best guess.
int FixedEvaluate(double ax, long n, bool sine_of_r, bool negate, size_t limbs, double* result) {
  Fixed half_pi(limbs, 0);
  half_pi[limbs - 1] = 3;
  for (size_t i = 0; i + 1 < limbs; ++i) half_pi[limbs - 2 - i] = kPiFraction[i];
  DivSmall(&half_pi, 2);
  MulSmall(&half_pi, static_cast<uint32_t>(n));
  Fixed x = FixedOf(ax, limbs);
  bool r_negative = Less(x, half_pi);
  Fixed r = r_negative ? half_pi : x;
  SubFrom(&r, r_negative ? x : half_pi);
  if (sine_of_r && r_negative) negate = !negate;
  // Each truncated limb of pi costs n units in r, each series step a few:
  // 2^26 units of the last bit bounds both with room.
  Fixed delta(limbs, 0);
  SetBit(&delta, 26);
  double magnitude;
  int undecided = RoundDecided(FixedSeries(r, sine_of_r), delta, &magnitude);
  *result = negate ? -magnitude : magnitude;
  return undecided;
}

// The quadrant and the signs: sin x = sin r, cos r, -sin r, -cos r for
// r = |x| - n pi/2 and n = 0, 1, 2, 3 (mod 4); cos x one step on.
struct Reduction {
  double n;
  bool sine_of_r;
  bool negate;
};

Reduction Reduce(double x, bool sine) {
  Reduction q;
  q.n = std::floor(std::fabs(x) * kTwoOverPi + 0.5);
  const long quadrant = static_cast<long>(q.n) & 3;
  const long step = sine ? quadrant : (quadrant + 1) & 3;
  q.sine_of_r = step % 2 == 0;
  q.negate = step >= 2;
  if (sine && x < 0) q.negate = !q.negate;
  return q;
}

// First with 256 fraction bits, then 512; beyond that (no argument in range
// needs it) the nearer of the two candidates.
double FixedValue(double x, const Reduction& q) {
  double result;
  const long n = static_cast<long>(q.n);
  if (FixedEvaluate(std::fabs(x), n, q.sine_of_r, q.negate, 9, &result) == 0) return result;
  FixedEvaluate(std::fabs(x), n, q.sine_of_r, q.negate, 17, &result);
  return result;
}

// sin x (sine) or cos x, for 2^-27 <= |x| <= kExactTrigLimit.
double Evaluate(double x, bool sine) {
  const double ax = std::fabs(x);
  const Reduction q = Reduce(x, sine);
  const double n = q.n;

  // r = ax - n pi/2 in double-double. n pi/2 is formed from exact products;
  // the sum is as large as r plus n 2^-51 at most, so r is off by no more
  // than n 2^-154 + |r| 2^-104.
  DD high = TwoProd(n, kHalfPi1);
  DD middle = TwoProd(n, kHalfPi2);
  DD r = TwoSum(ax, -high.hi);
  r = Add(r, {-high.lo, 0.0});
  r = Add(r, {-middle.hi, -middle.lo});
  r = Add(r, {-(n * kHalfPi3), 0.0});

  DD y = q.sine_of_r ? SinSeries(r) : CosSeries(r);
  if (q.negate) y = {-y.hi, -y.lo};

  // The coefficients, the series and its about 25 double-double operations
  // stay within 2^-97 of the result; the bound below is wider on every term.
  const double bound = std::fabs(y.hi) * 0x1p-90 + n * 0x1p-150 + std::fabs(r.hi) * 0x1p-95;
  const double up = std::nextafter(y.hi, INFINITY) - y.hi;
  const double down = y.hi - std::nextafter(y.hi, -INFINITY);
  const double half_gap = 0.5 * (up < down ? up : down);
  if (std::fabs(y.lo) + bound < half_gap * (1.0 - 0x1p-20)) return y.hi;

  // Too close to a midpoint between two doubles to tell.
  return FixedValue(x, q);
}

}  // namespace

double ExactSin(double x) {
  if (std::isnan(x) || std::isinf(x)) return x - x;
  if (std::fabs(x) > kExactTrigLimit) return std::sin(x);
  // |sin x - x| < |x|^3 / 6, under half the gap below |x|.
  if (std::fabs(x) < 0x1p-27) return x;
  return Evaluate(x, true);
}

double ExactCos(double x) {
  if (std::isnan(x) || std::isinf(x)) return x - x;
  if (std::fabs(x) > kExactTrigLimit) return std::cos(x);
  // 1 - cos x < x^2 / 2 < 2^-55, under half the gap below 1.
  if (std::fabs(x) < 0x1p-27) return 1.0;
  return Evaluate(x, false);
}

double ExactTrigFixed(double x, bool sine) { return FixedValue(x, Reduce(x, sine)); }
