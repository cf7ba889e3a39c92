// Test support: the PostScript page of a finished maze in one call, for the
// tests, the benchmarks and the fuzz targets, which hold a finished maze and
// want its page without the program's options.
#pragma once

#include <cstdio>

#include "core/records.h"
#include "maze/finished_maze.h"

// Numbers the points (NumberPoints) and writes the page of the maze on its
// own rectangle to stream, as WritePostScript with no page options. Returns
// 0, or 1 when memory is exhausted or a write fails.
int WriteMaze(const FinishedMaze& maze, Point* points, std::FILE* stream, bool with_solution);
