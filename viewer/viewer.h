// The interactive viewer: the maze in a GLUT window, where clicking a cell
// shows the path to it from the red end cell.
#pragma once

#include "core/records.h"
#include "triangulation/triangle_tree.h"

// Initialises the window toolkit with the command line.
void InitViewer(int* argc, char** argv);

// Shows the maze and runs the toolkit's event loop; does not return. The
// quit command frees the triangles and points and ends the process with
// exit_status: the run's status so far (1 when an earlier stage, such as a
// point source, failed).
[[noreturn]] void ViewMaze(TriangleTree* tree, Point** points, const Bounds& bounds,
                           int exit_status);
