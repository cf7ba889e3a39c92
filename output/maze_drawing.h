// The drawing of a finished maze: the one place where the output meets the
// mesh. It walks the tree once and hands the writers a Drawing (drawing.h),
// which holds nothing of the mesh.
#pragma once

#include "core/records.h"
#include "maze/ends.h"
#include "output/drawing.h"

// The finished tree of triangulation/triangle_tree.h, by its root.
using TriangleTree = Triangle*;

// How BuildDrawing shows the ends.
struct EndsLook {
  EndsStyle style = EndsStyle::kCells;
  bool labels = false;  // "Start" and "Goal" beside them (not with kCells)
};

// Numbers the points (NumberPoints) and fills *out from the maze: triangles
// in in-order, vertices 0, 1, 2 for cells, EdgeTable order for walls; the
// ends as look asks (the goal is the end cell with FLAG_GOAL; an opening
// leaves out an end cell's first boundary wall in edge order). box is bounds
// with min and max in order, widened to every vertex. Returns 0, or 1 when
// memory is exhausted (*out is then unspecified).
int BuildDrawing(TriangleTree tree, Point* points, const Bounds& bounds, Drawing* out,
                 const EndsLook& look = EndsLook{});
