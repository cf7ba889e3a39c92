// The insertion as defined, kept as the yardstick of the fast one (fast/):
// every point is located by searching the whole unbalanced tree, so n points
// cost O(n^2). Triangulate (triangulate.h) hands it the inputs the fast path
// does not take.
#pragma once

#include "core/progress.h"
#include "core/records.h"
#include "triangulation/triangle_tree.h"

// Triangulate (triangulate.h), by the definition.
int TriangulateReference(TriangleTree* tree, Point* points, const Bounds& bounds);

// TriangulateReference, counting the points tried in progress (when given)
// and leaving out its first `written` messages: for a caller that has
// written them already and hands the insertion over.
int TriangulateReferenceCounted(TriangleTree* tree, Point* points, const Bounds& bounds,
                                Progress* progress, long written = 0);
