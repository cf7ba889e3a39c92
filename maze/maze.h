// Maze construction: turns the finished triangulation into a maze whose cells
// are the triangles, carried entirely in their neighbor and flags fields.
#pragma once

#include <cstddef>

#include "core/random.h"
#include "core/records.h"
#include "triangulation/triangle_tree.h"

// Thinner cells than this (in x or in y) are never chosen as start or goal.
constexpr double kThinCell = 5.0;

// Links neighbours, picks the start (lowest cell) and the goal (highest),
// carves the passages with values drawn from random, marks the route between them with FLAG_MARK
// and gives every closed edge to one triangle to draw. Returns 0, or 1 on failure (fewer than 3
// triangles, memory exhausted, carving failed). A start and goal that are not connected is reported
// but is not a failure.
int CreateMaze(TriangleTree tree, Random* random);

// True when open passages lead from t to target; then exactly the cells of
// that path, both ends included, carry FLAG_MARK. The search goes depth first
// over edges 0, 1, 2 and uses FLAG_MARK as its visited mark; it returns false
// at once for no triangle or a marked one.
bool MarkPath(Triangle* t, const Triangle* target);
