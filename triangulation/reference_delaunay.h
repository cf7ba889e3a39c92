// The insertion (insertion.h) over the triangle store itself, as defined:
// every point is located by searching the whole unbalanced tree, so n points
// cost O(n^2). It is the yardstick of the mesh store (mesh/), and
// Triangulate (triangulate.h) hands it the inputs the mesh store does not
// take.
#pragma once

#include "core/progress.h"
#include "core/records.h"
#include "triangulation/insertion.h"
#include "triangulation/triangle_tree.h"

// Triangulate (triangulate.h), by the definition.
int TriangulateReference(TriangleTree* tree, Point* points, const Bounds& bounds);

// TriangulateReference, counting the points tried in progress (when given)
// and leaving out its first `written` messages: for a caller that has
// written them already and hands the insertion over. *dropped (when given)
// receives the points dropped near a vertex. The messages go to held in
// place of the message stream, when given.
int TriangulateReferenceCounted(TriangleTree* tree, Point* points, const Bounds& bounds,
                                Progress* progress, long written = 0, NearDrops* dropped = nullptr,
                                HeldMessages* held = nullptr);
