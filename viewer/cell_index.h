// Point location for clicks: the first cell, in in-order, that meets a small
// square of the drawing, found on the CPU without drawing anything.
//
// A uniform grid over the cells' bounding box lists, for each of its squares,
// the positions of the cells whose bounding boxes overlap the square, in
// ascending order; a query scans the squares its box covers and keeps the
// lowest position whose triangle truly meets the box.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

// A closed axis-parallel box in drawing units.
struct Box {
  double minx, miny, maxx, maxy;
};

struct CellIndex {
  double x0 = 0.0, y0 = 0.0;  // lower left corner of the grid
  double step_x = 1.0, step_y = 1.0;
  int columns = 0, rows = 0;
  std::vector<uint32_t> first;    // squares row by row, plus one: run starts in `entries`
  std::vector<uint32_t> entries;  // positions into the cell list
};

// Builds the index over cells, which are given in in-order. May throw
// bad_alloc.
void BuildCellIndex(const std::vector<Triangle*>& cells, CellIndex* index);

// True when triangle t and the closed box have a point in common (touching
// counts).
bool TriangleMeetsBox(const Triangle* t, const Box& box);

// The lowest position p with TriangleMeetsBox(cells[p], box), or -1 when no
// cell meets the box. REQUIRES: index was built over these cells.
long FirstCellMeeting(const CellIndex& index, const std::vector<Triangle*>& cells, const Box& box);
