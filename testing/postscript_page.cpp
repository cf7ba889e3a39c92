/*
 * Reads a PostScript maze page line by line with a small state machine, in which marker lines such
 * as "/x [" or "% Maze" choose how the lines after them are parsed. The first problem ends the
 * parse through Fail, so the caller gets whatever was read up to there with ok false. Checks that
 * need the whole page, such as equal array lengths and vertex numbers in range, run after the last
 * line.
 */
#include "testing/postscript_page.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// A number that is the whole line and finite.
bool Coordinate(const std::string& line, double* value) {
  // strtod would accept "1.5abc" and "inf"; the end pointer rejects the first, isfinite the
  // second, and an empty line fails because nothing was consumed.
  char* end = nullptr;
  *value = std::strtod(line.c_str(), &end);
  return end != line.c_str() && *end == '\0' && std::isfinite(*value);
}

Page Fail(Page page, const std::string& problem) {
  page.ok = false;
  page.problem = problem;
  return page;
}

}  // namespace

Page ParsePage(const std::string& text) {
  Page page;
  // getline gives the same line with or without a final newline, so a cut-off last line has to be
  // caught here.
  if (!text.empty() && text.back() != '\n') return Fail(page, "last line not ended");
  std::istringstream in(text);
  std::string line;
  enum { kHeader, kX, kBetween, kY, kAfterY, kSolution, kMaze, kGoal, kDone } state = kHeader;
  bool seen_x = false, seen_y = false;
  int chunks_x = 0, chunks_y = 0;  // vertex arrays of more than 65535 come in chunks
  while (std::getline(in, line)) {
    if (state == kDone) return Fail(page, "text after showpage: " + line);
    // A chunk header is recognised only with the next number in turn: "x 0 [" while chunks_x is 0,
    // then "x 1 [". The plain "/x [" leaves the count alone.
    if (line == "/x [" || line == "x " + std::to_string(chunks_x) + " [") {
      chunks_x += line[0] == 'x';
      seen_x = true;
      state = kX;
      continue;
    }
    if (line == "/y [" || line == "y " + std::to_string(chunks_y) + " [") {
      chunks_y += line[0] == 'y';
      seen_y = true;
      state = kY;
      continue;
    }
    if (line == "] def" || line == "] put") {
      if (state != kX && state != kY) return Fail(page, "array end out of place");
      state = state == kX ? kBetween : kAfterY;
      continue;
    }
    if (line == "% Solution") {
      state = kSolution;
      page.has_solution = true;
      continue;
    }
    if (line == "% Maze") {
      state = kMaze;
      continue;
    }
    if (line == "% Goal") {
      state = kGoal;
      continue;
    }
    if (line == "showpage") {
      state = kDone;
      continue;
    }
    if (line.empty() || line.find("setrgbcolor") != std::string::npos || line == "0 setgray")
      continue;
    std::istringstream fields(line);
    switch (state) {
      case kX:
      case kY: {
        double v;
        if (!Coordinate(line, &v)) return Fail(page, "vertex is not a number: " + line);
        (state == kX ? page.x : page.y).push_back(v);
        break;
      }
      case kSolution:
      case kGoal: {
        std::array<int, 3> t;
        std::string op;
        if (!(fields >> t[0] >> t[1] >> t[2] >> op) || op != "t")
          return Fail(page, "bad line: " + line);
        (state == kSolution ? page.solution : page.ends).push_back(t);
        break;
      }
      case kMaze: {
        std::pair<int, int> e;
        std::string op;
        if (!(fields >> e.first >> e.second >> op) || op != "e")
          return Fail(page, "bad line: " + line);
        page.walls.push_back(e);
        break;
      }
      case kAfterY:
        if (line[0] != '%') return Fail(page, "bad line: " + line);
        break;
      // Header lines and those between the arrays are not checked.
      default:
        break;
    }
  }
  if (!seen_x) return Fail(page, "bad x array");
  if (!seen_y) return Fail(page, "bad y array");
  if (state != kDone) return Fail(page, "no showpage at the end");
  if (page.x.size() != page.y.size()) return Fail(page, "vertex arrays differ");
  const int n = static_cast<int>(page.x.size());
  // With 4 vertices, 0 to 3 pass and 4 or -1 fails; checked last, when the arrays have their final
  // length.
  auto in_range = [n](int v) { return v >= 0 && v < n; };
  for (const auto* cells : {&page.solution, &page.ends})
    for (const auto& t : *cells)
      if (!in_range(t[0]) || !in_range(t[1]) || !in_range(t[2]))
        return Fail(page, "cell vertex out of range");
  for (const auto& w : page.walls)
    if (!in_range(w.first) || !in_range(w.second)) return Fail(page, "wall vertex out of range");
  page.ok = true;
  return page;
}
