// The outline's checks on hostile shapes, each the median of 5 runs after a
// warm-up: the crossing check of sunbursts (long edges that all pass near
// the middle), the inside index of combs (tall edges side by side, with the
// entries it files per edge), and the area of nested squares (every ring
// inside every larger one).
//
//   trimaze_outline_bench
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/build_warning.h"
#include "bench/timing.h"
#include "shapes/outline.h"

namespace {

Outline Sunburst(int vertices) {
  Outline o;
  o.rings.emplace_back();
  for (int k = 0; k < vertices; ++k) {
    double a = 2 * 3.14159265358979 * k / vertices, r = k % 2 == 0 ? 1000 : 10;
    o.rings[0].push_back({r * std::cos(a), r * std::sin(a)});
  }
  return o;
}

Outline Comb(int teeth) {
  Outline o;
  o.rings.push_back({{0, -10}});
  for (int k = 0; k < teeth; ++k)
    for (OutlinePoint p : {OutlinePoint{2.0 * k, 1000}, OutlinePoint{2.0 * k + 1, 1000},
                           OutlinePoint{2.0 * k + 1, 0}, OutlinePoint{2.0 * k + 2, 0}})
      o.rings[0].push_back(p);
  o.rings[0].push_back({2.0 * teeth, -10});
  return o;
}

Outline Nested(int squares) {
  Outline o;
  for (int k = 1; k <= squares; ++k)
    o.rings.push_back(
        {{-1.0 * k, -1.0 * k}, {1.0 * k, -1.0 * k}, {1.0 * k, 1.0 * k}, {-1.0 * k, 1.0 * k}});
  return o;
}

double Median(const std::function<void()>& run) {
  run();
  Figures f;
  for (int k = 0; k < 5; ++k) {
    double start = Now();
    run();
    f.runs.push_back(Now() - start);
  }
  return f.Median();
}

}  // namespace

int main() {
  WarnUnlessReleaseBuild();
  std::printf("%-34s %12s\n", "check", "median s");
  for (int n : {8000, 100000, 1000000}) {
    Outline o = Sunburst(n);
    OutlinePoint where;
    double s = Median([&] { OutlineCrosses(o, &where); });
    std::printf("crossings, sunburst of %-11d %12.4f\n", n, s);
  }
  for (int teeth : {5000, 46572}) {
    Outline o = Comb(teeth);
    OutlineIndex index;
    double s = Median([&] { IndexOutline(o, &index); });
    std::printf("index, comb of %-6d teeth       %12.4f  (%.1f entries per edge)\n", teeth, s,
                static_cast<double>(index.edges.size()) / o.rings[0].size());
  }
  for (int squares : {1000, 10000}) {
    Outline o = Nested(squares);
    double s = Median([&] { OutlineArea(o); });
    std::printf("area, %-6d nested squares      %12.4f\n", squares, s);
  }
  return 0;
}
