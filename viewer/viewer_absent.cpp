// The viewer of a build without a window toolkit: -g gets one line and
// status 1 instead of a window.
#include <cstdio>
#include <cstdlib>

#include "viewer/viewer.h"

void InitViewer(int*, char**) {}

void ViewMaze(TriangleTree*, Point**, const Bounds&, int) {
  std::fputs("The viewer is not available in this build\n", stderr);
  std::exit(1);
}
