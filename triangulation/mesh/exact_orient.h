// Exact orientation of three points, for the bookkeeping of the mesh
// store: which side of a line a point lies on, decided without
// rounding. A floating-point estimate settles almost every case; the rest
// are evaluated exactly as sums of non-overlapping doubles.
//
// Exact for every finite coordinate: where products of coordinate
// differences could underflow or overflow, the exact stage computes in
// binary128 instead.
#pragma once

#include "core/records.h"

// The sign (-1, 0 or 1) of (a.x - c.x)(b.y - c.y) - (a.y - c.y)(b.x - c.x):
// 1 when a, b, c turn counter-clockwise, -1 when clockwise, 0 when they are
// collinear.
int OrientSign(const Point* a, const Point* b, const Point* c);

// The orientation of a, b and the query point q moved by an infinitesimal
// (e, e^2): never 0 for a != b, equal to OrientSign(a, b, q) whenever that is
// not 0. Ties on lines through q are broken consistently, so that the moved
// point lies inside exactly the triangles a consistent walk reaches.
int OrientPerturbed(const Point* a, const Point* b, const Point* q);
