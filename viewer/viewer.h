// The interactive viewer: the maze in a GLUT window, where clicking a cell
// shows the path to it from the red end cell.
#pragma once

#include "core/random.h"
#include "core/records.h"
#include "maze/maze.h"
#include "triangulation/triangle_tree.h"

// Initialises the window toolkit with the command line.
void InitViewer(int* argc, char** argv);

// How the viewer shows the ends. By default the first end cell in in-order
// is red and routes are measured from it, the other is green.
struct ViewerEnds {
  bool by_role = false;   // the start (the end without FLAG_GOAL) red, the goal green
  bool openings = false;  // the end cells' openings (OpeningEdge) drawn without a wall
};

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

// Shows the maze and runs the toolkit's event loop until the quit command,
// or until the window is closed; the triangles and points stay the caller's.
// Returns 0, or 1 after printing "The viewer is not available in this build"
// on standard error in a build without a window toolkit. Memory exhausted
// inside the toolkit, which no exception may unwind through, prints "Out of
// memory" and ends the process with status 1.
int ViewMaze(TriangleTree* tree, Point** points, const Bounds& bounds,
             const ViewerEnds& ends = ViewerEnds{}, const ViewerCarving& carving = ViewerCarving{});
