// What the vector writers (SVG, PDF) share: vertex positions on the page as
// whole hundredths of a point, short to print and exact to difference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/drawing.h"
#include "output/page.h"

constexpr double kUnitsPerPoint = 100;

struct PageVertices {
  std::vector<int32_t> x, y;
};

// Places every vertex of d on the page of layout, in hundredths of a point
// from the page's bottom-left corner, or from its top-left corner with y
// growing downward when y_down. Returns 0, or 1 when memory is exhausted.
// REQUIRES: PageProblem(layout, ...) is empty for a vector format.
int PlaceVertices(const Drawing& d, const PageLayout& layout, bool y_down, PageVertices* out);

// A page length in those units, rounded.
int64_t PageUnits(double points);

// How many cells or wall segments go into one path before a new one starts:
// readers handle many short paths better than one huge one.
constexpr size_t kPathBatch = 1000;
