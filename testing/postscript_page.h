// Test support: reads back a page written by trimaze into its parts.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

struct Page {
  bool ok = false;  // every section found in order, every line understood
  std::vector<double> x, y;
  bool has_solution = false;
  std::vector<std::array<int, 3>> solution;
  std::vector<std::pair<int, int>> walls;
  std::vector<std::array<int, 3>> ends;
};

Page ParsePage(const std::string& text);
