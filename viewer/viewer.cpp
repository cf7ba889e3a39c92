#include "viewer/viewer.h"

#include <cstdlib>

void InitViewer(int*, char**) {}

void ViewMaze(TriangleTree*, Point**, const Bounds&) { std::exit(0); }
