// The rules both insertions follow (reference_delaunay.h and fast/): the
// outer rectangle, the tolerances of an insertion, and which edge a point
// refused as a triangle corner splits.
#pragma once

#include "core/records.h"

// Margin of the outer rectangle around the drawing rectangle.
constexpr double kOuterMargin = 16.0;

// 1e-5, written by its bit pattern 0x3EE4F8B588E368F1 so that no parser's
// rounding can move it: which edge of its triangle an inserted point lies on.
constexpr double kEdgeTolerance = 0x1.4f8b588e368f1p-17;

// Closest an inserted point may come to a vertex of its triangle, squared.
constexpr double kMinVertexDistance2 = 10.0;

// The rectangle kOuterMargin outside bounds, whose two triangles the
// insertion starts from.
Bounds OuterRectangle(const Bounds& bounds);

// Which edge of t the point p, refused as a triangle corner, lies on: k
// for the edge opposite vertex k, the one through v0 and v1 tried first,
// then the one through v0 and v2, else the remaining one; or -1 when p lies
// closer than kMinVertexDistance2 allows to a vertex (it is dropped).
int EdgeToSplit(const Triangle* t, const Point* p);
