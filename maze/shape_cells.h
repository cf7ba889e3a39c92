// The cells of a shaped maze: of the triangulation, the triangles whose
// centroid lies inside the outline, and of those the largest group that
// shares edges. The other triangles are removed before the maze is made, so
// every later stage (the maze, the pages, the viewer) sees the cells alone,
// and an edge between a cell and a removed triangle is an outer wall.
#pragma once

#include <cstddef>

#include "shapes/outline.h"
#include "triangulation/triangle_tree.h"

// Keeps the cells inside the outline. *left_out receives the number of
// inside triangles dropped because they do not share edges with the largest
// group, and *pieces the number of those other groups. Returns 0, or 1 when
// memory is exhausted (the tree is then as it was).
int KeepShapeCells(TriangleTree* tree, const OutlineIndex& outline, size_t* left_out,
                   size_t* pieces);
