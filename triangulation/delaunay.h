// Delaunay triangulation by incremental insertion with edge flips.
#pragma once

#include "core/progress.h"
#include "core/records.h"
#include "triangulation/triangle_tree.h"

// Margin of the outer rectangle around the drawing rectangle.
constexpr double kOuterMargin = 16.0;

// 1e-5, written by its bit pattern 0x3EE4F8B588E368F1 so that no parser's
// rounding can move it: which edge of its triangle an inserted point lies on.
constexpr double kEdgeTolerance = 0x1.4f8b588e368f1p-17;

// Closest an inserted point may come to a vertex of its triangle, squared.
constexpr double kMinVertexDistance2 = 10.0;

// Which edge of t the point p, refused as a triangle corner, lies on: k
// for the edge opposite vertex k, the one through v0 and v1 tried first,
// then the one through v0 and v2, else the remaining one; or -1 when p lies
// closer than kMinVertexDistance2 allows to a vertex (it is dropped).
int EdgeToSplit(const Triangle* t, const Point* p);

// Triangulates the point list, newest point first, inside an outer rectangle
// kOuterMargin outside the bounds, then removes every triangle that touches
// the outer rectangle's corners. Points that cannot be inserted are dropped,
// some with a message on standard error. Returns 0, or 1 when memory is
// exhausted; the triangles made so far stay in the tree then, none of them
// touching an outer corner.
//
// Runs in O(n log n) (fast_delaunay.h) and gives exactly the result of
// TriangulateReference.
int Triangulate(TriangleTree* tree, Point* points, const Bounds& bounds);

// Triangulate, counting the points tried in progress (when given).
int TriangulateCounted(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress);

// The same, by the definition: every point is located by searching the whole
// unbalanced tree, so n points cost O(n^2). Kept as the yardstick.
int TriangulateReference(TriangleTree* tree, Point* points, const Bounds& bounds);

// TriangulateReference, counting the points tried in progress (when given)
// and leaving out its first `written` messages: for a caller that has
// written them already and hands the insertion over.
int TriangulateReferenceCounted(TriangleTree* tree, Point* points, const Bounds& bounds,
                                Progress* progress, long written = 0);
