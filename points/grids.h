// The grid generators: each lays a set of points over the drawing rectangle
// and pushes them onto the point list in a fixed loop order, which fixes the
// triangulation's insertion order and the output numbering.
//
// All return 0 on success. A count below 3 prints "Parameter out of range"
// and adds nothing; memory exhaustion prints "Out of memory" and keeps the
// points already added; counts whose points cannot fit in the memory left
// fail that way before the first point. Either way the result is non-zero.
#pragma once

#include "core/random.h"
#include "core/records.h"

int UniformGrid(Point** points, Bounds* bounds, int columns, int rows);
int TriangleGrid(Point** points, Bounds* bounds, int columns, int rows);
// Widens *bounds to contain every point it adds.
int BlobGrid(Point** points, Bounds* bounds, int columns, int rows);
int CircularGrid(Point** points, Bounds* bounds, int rings, int divisions);
int SpiralGrid(Point** points, Bounds* bounds, int spokes, int steps);
// Draws two values from random for each point.
int RandomGrid(Point** points, Bounds* bounds, int count, Random* random);
