// The interactive viewer: the finished maze in a GLUT window, where clicking
// a cell shows the route to it from the red end cell.
#pragma once

#include "core/random.h"
#include "core/records.h"
#include "maze/maze.h"
#include "triangulation/triangle_tree.h"

// Initialises the window toolkit with the command line.
void InitViewer(int* argc, char** argv);

// What the viewer needs to carve the same mesh again, in another style or
// with another braid share, as the command line with that --carve or
// --braid would: the run's random source as it stood just before the maze
// was made, and the style it was made in. Without it the menu offers no
// carving.
struct ViewerCarving {
  bool offered = false;
  Random random;
  MazeStyle style;
};

// Shows the finished maze (made from the triangles of *tree) and runs the
// toolkit's event loop until the quit command, or until the window is
// closed; the ends are shown as the maze says (the `from` end red, where
// routes start, the `to` end green, the openings without their walls).
// Carving again replaces *maze by the maze of the same triangles in another
// style; the triangles and the record stay the caller's.
// Returns 0, or 1 after printing "The viewer is not available in this build"
// on standard error in a build without a window toolkit. Memory exhausted
// inside the toolkit, which no exception may unwind through, prints "Out of
// memory" and ends the process with status 1.
int ViewMaze(TriangleTree* tree, FinishedMaze* maze, const Bounds& bounds,
             const ViewerCarving& carving = ViewerCarving{});
