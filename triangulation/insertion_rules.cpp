/*
 * Works on coordinates alone, leaving the triangle and the point unchanged.
 */
#include "triangulation/insertion_rules.h"

#include <cmath>

Bounds OuterRectangle(const Bounds& bounds) {
  return {bounds.minx - kOuterMargin, bounds.miny - kOuterMargin, bounds.maxx + kOuterMargin,
          bounds.maxy + kOuterMargin};
}

int EdgeToSplit(const Triangle* t, const Point* p) {
  double dx[3], dy[3];
  for (int i = 0; i < 3; ++i) {
    dx[i] = t->vertex[i]->x - p->x;
    dy[i] = t->vertex[i]->y - p->y;
    if (dx[i] * dx[i] + dy[i] * dy[i] < kMinVertexDistance2) return -1;
  }
  // Twice the area of p, v0 and v1, not a distance: the longer the edge, the closer p must lie.
  if (std::fabs(dy[1] * dx[0] - dy[0] * dx[1]) < kEdgeTolerance) return 2;
  if (std::fabs(dy[2] * dx[0] - dx[2] * dy[0]) < kEdgeTolerance) return 1;
  return 0;
}
