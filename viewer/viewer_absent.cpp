// The viewer of a build without a window toolkit: -g gets one line and
// status 1 instead of a window.
#include <cstdio>

#include "viewer/viewer.h"

void InitViewer(int*, char**) {}

int ViewMaze(TriangleTree*, FinishedMaze*, const Bounds&, const ViewerCarving&) {
  std::fputs("The viewer is not available in this build\n", stderr);
  return 1;
}
