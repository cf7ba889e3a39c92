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
//
// While the groups are found, each triangle's serial holds its number among
// the inside cells (-1 outside) and FLAG_MARK says which to keep
// (KeepMarkedTriangles). The serials are put back before it returns; the
// marks too on failure, while on success every triangle kept has its mark
// clear.
int KeepShapeCells(TriangleTree* tree, const OutlineIndex& outline, size_t* left_out,
                   size_t* pieces);
