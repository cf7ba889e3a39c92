// The benchmarks' clock and their figures over several runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// Seconds on a steady clock.
inline double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The times of several runs of one thing, in seconds.
struct Figures {
  std::vector<double> runs;
  double Median() const {
    std::vector<double> v = runs;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  double Min() const { return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end()); }
};
