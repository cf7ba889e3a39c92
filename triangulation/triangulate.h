// Delaunay triangulation by incremental insertion with edge flips: the entry
// of the module. Triangulate checks the input's range and gives it to the
// insertion over the mesh store (mesh/mesh_delaunay.h) or, for the rare
// inputs that one does not take, to the insertion over the tree store
// itself (reference_delaunay.h). Both give the same triangles, tree and
// messages.
#pragma once

#include "core/progress.h"
#include "core/records.h"
#include "triangulation/insertion.h"
#include "triangulation/triangle_tree.h"

// Triangulates the point list, newest point first, inside an outer rectangle
// kOuterMargin outside the bounds (insertion.h), then removes every
// triangle that touches the outer rectangle's corners. Points that cannot be
// inserted are dropped, some with a message on standard error. Returns 0, or
// 1 when memory is exhausted; the tree then holds a sound part of the
// triangles (the mesh store leaves none), none of them touching an outer
// corner.
int Triangulate(TriangleTree* tree, Point* points, const Bounds& bounds);

// Triangulate, counting the points tried in progress (when given).
int TriangulateCounted(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress);

// TriangulateCounted, holding its messages in *held in place of writing
// them (insertion.h), with the points it dropped for want of an enclosing
// triangle: for a caller that may drop them and triangulate again.
int TriangulateHeld(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                    HeldMessages* held);
