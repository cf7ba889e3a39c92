/*
 * Sizes square cells from a box's area and numbers them row by row, clamping outside coordinates.
 */
#include "triangulation/mesh/grid.h"

#include <algorithm>
#include <cmath>

Grid MakeGrid(const Bounds& b, size_t cells) {
  Grid g;
  double w = b.maxx - b.minx, h = b.maxy - b.miny;
  double side = std::max(w, h);
  if (!(side > 0.0)) side = 1.0;
  if (w < side * 1e-3) w = side * 1e-3;
  if (h < side * 1e-3) h = side * 1e-3;
  if (cells < 1) cells = 1;
  g.size = std::sqrt(w * h / static_cast<double>(cells));
  g.minx = b.minx;
  g.miny = b.miny;
  // A 100 by 50 box with 50 cells gets size 10 and 11 by 6 cells; the extra one takes the far
  // edge.
  g.nx = static_cast<int>(std::min(4096.0, std::floor(w / g.size) + 1.0));
  g.ny = static_cast<int>(std::min(4096.0, std::floor(h / g.size) + 1.0));
  return g;
}

int Cell(double v, double origin, double size, int n) {
  double c = std::floor((v - origin) / size);
  if (!(c > 0.0)) return 0;  // also NaN
  // Compared as doubles, so huge values never reach the cast.
  if (c >= n - 1) return n - 1;
  return static_cast<int>(c);
}

size_t GridCell(const Grid& g, double x, double y) {
  return static_cast<size_t>(Cell(y, g.miny, g.size, g.ny)) * g.nx + Cell(x, g.minx, g.size, g.nx);
}
