// The drawing of a finished maze: the one place where the output meets the
// maze. It reads the finished maze's record (maze/finished_maze.h) and hands
// the writers a Drawing (drawing.h), which holds nothing of the mesh.
#pragma once

#include "core/records.h"
#include "maze/finished_maze.h"
#include "output/drawing.h"

// Numbers the points (NumberPoints) and fills *out from the maze: cells in
// in-order, vertices 0, 1, 2 for cells, EdgeTable order for walls (the walls
// each cell draws, its openings left out); the ends as the maze shows them
// (both red with EndsStyle::kCells, else the start red and the goal green),
// with "Start" and "Goal" beside them when labels is true and the ends are
// coloured. box is bounds with min and max in order, widened to every
// vertex. Returns 0, or 1 when memory is exhausted (*out is then
// unspecified).
int BuildDrawing(const FinishedMaze& maze, Point* points, const Bounds& bounds, Drawing* out,
                 bool labels = false);
