#include "app/run.h"

#include <cstdio>
#include <ctime>
#include <new>

#include "app/options.h"
#include "core/point_list.h"
#include "core/random.h"
#include "maze/maze.h"
#include "output/postscript.h"
#include "triangulation/delaunay.h"
#include "viewer/viewer.h"

namespace {

// Writes one page and reports a failed write with the stream's name.
int WritePage(std::FILE* stream, const char* name, bool withSolution) {
  if (WriteMaze(run.tree, run.points, stream, withSolution) == 0) return 0;
  std::fprintf(stderr, "Error writing %s\n", name != nullptr ? name : "standard output");
  return 1;
}

int WriteOutput() {
  if (run.output == nullptr) return 0;
  if (run.solution != nullptr) {
    if (WritePage(run.output, run.output_name, false) != 0) return 1;
    return WritePage(run.solution, run.solution_name, true);
  }
  return WritePage(run.output, run.output_name, true);
}

int Run(int argc, char** argv) {
  SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
  run.points = nullptr;
  run.tree = nullptr;
  if (ParseOptions(argc, argv) != 0) {
    CloseStreams();
    FreePoints(&run.points);
    return 1;
  }

  int status = 0;
  if (Triangulate(&run.tree, run.points, run.bounds) != 0) {
    std::fputs("Not enough memory\n", stderr);
  } else if (CreateMaze(run.tree) != 0) {
    std::fputs("Error creating maze\n", stderr);
  } else if (run.viewer) {
    InitViewer(&argc, argv);
    ViewMaze(&run.tree, &run.points, run.bounds);
  } else {
    status = WriteOutput();
  }

  FreeTriangles(&run.tree);
  FreePoints(&run.points);
  if (CloseStreams() != 0) status = 1;
  return status;
}

}  // namespace

int RunTrimaze(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory\n", stderr);
    return 1;
  }
}
