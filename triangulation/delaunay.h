// Delaunay triangulation by incremental insertion with edge flips.
#pragma once

#include "core/records.h"
#include "triangulation/triangle_tree.h"

// Margin of the outer rectangle around the drawing rectangle.
constexpr double kOuterMargin = 16.0;

// Triangulates the point list, newest point first, inside an outer rectangle
// kOuterMargin outside the bounds, then removes every triangle that touches
// the outer rectangle's corners. Points that cannot be inserted are dropped,
// some with a message on standard error. Returns 0, or 1 when memory is
// exhausted; the triangles made so far stay in the tree then, none of them
// touching an outer corner.
int Triangulate(TriangleTree* tree, Point* points, const Bounds& bounds);
