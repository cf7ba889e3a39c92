// Correctly rounded sine and cosine: the double nearest the exact value.
//
// The C libraries round sin and cos differently in the last bit, and one
// moved coordinate changes the mesh, so the ring and spiral generators use
// these instead: the same angle gives the same point on every machine with
// IEEE double arithmetic.
//
// A double-double evaluation carries an error bound; when the bound cannot
// decide the rounding, the value is recomputed in fixed point with hundreds
// of bits. Both paths use only IEEE double operations and integers.
#pragma once

// Correctly rounded (round to nearest) for |x| <= kExactTrigLimit, which
// covers every angle the generators form (below 13). Outside that range the
// result is the C library's. NaN and infinities give NaN.
constexpr double kExactTrigLimit = 1048576.0;

double ExactSin(double x);
double ExactCos(double x);

// The fixed-point evaluation the two fall back to, on its own (sin x when
// `sine`, else cos x), so that it can be checked at any argument.
// REQUIRES: 2^-27 <= |x| <= kExactTrigLimit.
double ExactTrigFixed(double x, bool sine);
