// The ring and spiral angles swept against MPFR: how often ExactSin and
// ExactCos (and the C library's sin and cos) differ from the correctly
// rounded value, which -c and -s shapes the C library would place
// differently, and the time per call of both.
//
//   trimaze_trig_sweep [max-divisions] [max-spiral]
//
// Rings: every k * (2 pi / m) for 3 <= m <= max-divisions (default 3000).
// Spirals: every i * 2 pi / m + o * 2 pi / n for 3 <= m, n <= max-spiral
// (default 80). Shapes the C library changes are listed for m <= 100 (rings)
// and m, n <= 20 (spirals).
#include <mpfr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/exact_trig.h"

namespace {

mpfr_t in, out;

double Reference(double x, bool sine) {
  mpfr_set_d(in, x, MPFR_RNDN);
  if (sine) {
    mpfr_sin(out, in, MPFR_RNDN);
  } else {
    mpfr_cos(out, in, MPFR_RNDN);
  }
  return mpfr_get_d(out, MPFR_RNDN);
}

struct Tally {
  long values = 0;
  long exact_wrong = 0;
  long libc_wrong = 0;
};

// Checks sin and cos at x; true when the C library is off at either.
bool Check(double x, Tally* t) {
  bool libc_off = false;
  for (bool sine : {true, false}) {
    const double want = Reference(x, sine);
    ++t->values;
    if ((sine ? ExactSin(x) : ExactCos(x)) != want) ++t->exact_wrong;
    if ((sine ? std::sin(x) : std::cos(x)) != want) {
      ++t->libc_wrong;
      libc_off = true;
    }
  }
  return libc_off;
}

template <typename F>
double Median(F run) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

}  // namespace

int main(int argc, char** argv) {
  const int max_divisions = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int max_spiral = argc > 2 ? std::atoi(argv[2]) : 80;
  mpfr_init2(in, 53);
  mpfr_init2(out, 53);
  const double two_pi = 2.0 * std::atan2(0.0, -1.0);

  Tally rings, spirals;
  std::printf("-c shapes (divisions m <= 100) that the C library places differently:");
  for (int m = 3; m <= max_divisions; ++m) {
    const double step = two_pi / m;
    bool off = false;
    for (int k = 0; k < m; ++k) off |= Check(k * step, &rings);
    if (off && m <= 100) std::printf(" %d", m);
  }
  std::printf("\n-s shapes (m, n <= 20) that the C library places differently:");
  for (int m = 3; m <= max_spiral; ++m)
    for (int n = 3; n <= max_spiral; ++n) {
      bool off = false;
      for (int o = 0; o < n; ++o) {
        const double turn = o * two_pi / n;
        for (int i = 0; i < m; ++i) off |= Check(i * two_pi / m + turn, &spirals);
      }
      if (off && m <= 20 && n <= 20) std::printf(" %dx%d", m, n);
    }
  std::printf("\n");
  for (const auto& [name, t] : {std::pair{"rings", rings}, std::pair{"spirals", spirals}})
    std::printf("%-8s %10ld values: exact wrong %ld, C library wrong %ld (%.3f %%)\n", name,
                t.values, t.exact_wrong, t.libc_wrong, 100.0 * t.libc_wrong / t.values);

  // Time per call over one ring sweep of 1000 divisions.
  std::vector<double> angles;
  for (int k = 0; k < 1000000; ++k) angles.push_back(k * (two_pi / 1000000));
  volatile double sink = 0;
  double exact = Median([&] {
    double s = 0;
    for (double a : angles) s += ExactSin(a) + ExactCos(a);
    sink = s;
  });
  double libc = Median([&] {
    double s = 0;
    for (double a : angles) s += std::sin(a) + std::cos(a);
    sink = s;
  });
  std::printf("sin+cos per angle (median of 5 over 1e6 angles): exact %.0f ns, C library %.0f ns\n",
              exact * 1e3, libc * 1e3);
  mpfr_clear(in);
  mpfr_clear(out);
  return 0;
}
