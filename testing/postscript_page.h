// Test support: reads back a page written by trimaze into its parts, and
// says what is wrong with one that is not a complete page.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

struct Page {
  bool ok = false;      // every section found in order, every line understood
  std::string problem;  // what is wrong when not ok
  std::vector<double> x, y;
  bool has_solution = false;
  std::vector<std::array<int, 3>> solution;
  std::vector<std::pair<int, int>> walls;
  std::vector<std::array<int, 3>> ends;
};

// A complete page has every line ended, the vertex arrays of finite numbers
// and of equal length, cells ("a b c t") and walls ("a b e") that name
// vertices of the arrays, and showpage as its last line.
Page ParsePage(const std::string& text);
