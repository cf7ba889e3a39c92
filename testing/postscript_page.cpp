#include "testing/postscript_page.h"

#include <sstream>

Page ParsePage(const std::string& text) {
  Page page;
  std::istringstream in(text);
  std::string line;
  enum { kHeader, kX, kBetween, kY, kAfterY, kSolution, kMaze, kGoal, kDone } state = kHeader;
  while (std::getline(in, line)) {
    if (line == "/x [") {
      state = kX;
      continue;
    }
    if (line == "/y [") {
      state = kY;
      continue;
    }
    if (line == "] def") {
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
        page.x.push_back(std::stod(line));
        break;
      case kY:
        page.y.push_back(std::stod(line));
        break;
      case kSolution:
      case kGoal: {
        std::array<int, 3> t;
        std::string op;
        if (!(fields >> t[0] >> t[1] >> t[2] >> op) || op != "t") return page;
        (state == kSolution ? page.solution : page.ends).push_back(t);
        break;
      }
      case kMaze: {
        std::pair<int, int> e;
        std::string op;
        if (!(fields >> e.first >> e.second >> op) || op != "e") return page;
        page.walls.push_back(e);
        break;
      }
      default:
        break;
    }
  }
  page.ok = state == kDone && page.x.size() == page.y.size();
  return page;
}
