// The point list: singly linked, newest point at the head.
#pragma once

#include "core/records.h"

// Pushes a new point (x, y) with no triangles at the head of *list and, when
// out is given, stores it there. Returns 0, or 1 when memory is exhausted;
// the list is unchanged then.
int AddPoint(Point** list, Point** out, double x, double y);

// Frees every point and empties the list.
// REQUIRES: every point's triangle list is empty.
void FreePoints(Point** list);

// Numbers the points that carry triangles 0, 1, 2, ... from the head; every
// other point gets -1.
void NumberPoints(Point* list);
