// The PostScript writer: the maze as a self-contained one-page program that
// names every used vertex once and draws by vertex index.
#pragma once

#include <cstdio>
#include <string>

#include "core/records.h"
#include "triangulation/triangle_tree.h"

// Numbers the points (NumberPoints) and writes the page to stream: header,
// vertex arrays, the solution shading when withSolution, the walls, the red
// end cells and "showpage". Returns 0, or 1 when a write fails.
int WriteMaze(TriangleTree tree, Point* points, std::FILE* stream, bool withSolution);

// Appends x to out as "%g" would print it.
void AppendNumber(std::string* out, double x);
