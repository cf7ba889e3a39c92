// The even fill: points spread evenly over an outline, a blue-noise
// (Poisson-disk) sample in which no two points are closer than a spacing
// chosen from the count and every spot of the area is near some point, so
// that the triangles between them are nearly equilateral. Points along the
// outline come first, at the same spacing, so that the cells' outer walls
// follow it closely.
#pragma once

#include "core/random.h"
#include "core/records.h"
#include "shapes/outline.h"

// No two points of one fill are closer than this: the triangulation refuses
// edges shorter than the square root of 10, and an end cell must span 5
// units.
constexpr double kMinFillSpacing = 4.0;

// A fill of n points triangulates into about kCellsPerFillPoint * n cells
// (its points along the outline included), whatever the shape: measured on
// the rectangle and the built-in shapes from a hundred to a hundred
// thousand cells.
constexpr double kCellsPerFillPoint = 2.03;

// The fill's count that makes about cells cells, at least 3.
int FillCountForCells(double cells);

// The area over which a fill of count points keeps them spacing apart.
double FillAreaForSpacing(double count, double spacing);

// Adds about count points spread over outline (whose inside test is index),
// or over the rectangle *bounds when outline is none, drawing from random in
// a fixed order. When count points would come closer than kMinFillSpacing it
// says so on the message stream and makes fewer. Returns 0; or, after
// "Parameter out of range" (count below 3) or "Out of memory", non-zero,
// the points already added staying in the list.
int FillGrid(Point** points, Bounds* bounds, int count, const Outline* outline,
             const OutlineIndex* index, Random* random);
