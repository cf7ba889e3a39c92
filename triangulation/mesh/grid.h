// The grids of cells the mesh store files points and triangles in, and
// the region it is queried in.
#pragma once

#include <cstddef>

#include "core/records.h"

struct Grid {
  double minx = 0, miny = 0, size = 1;  // cell size
  int nx = 1, ny = 1;
};

// About `cells` square cells over b, at most 4096 a side.
Grid MakeGrid(const Bounds& b, size_t cells);

// The cell of g holding (x, y), clamped to the grid: y row, x column.
size_t GridCell(const Grid& g, double x, double y);

// The column (or row) of v in a grid from origin with n cells of the given
// size, clamped to it.
int Cell(double v, double origin, double size, int n);

// Where the mesh is queried.
struct QueryRegion {
  Bounds domain;  // every point to insert by walking lies in it
  Bounds outer;   // the rectangle of the first two triangles
  double slack;   // radius around a query point within which the mesh is searched
};
