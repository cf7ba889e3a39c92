#include "app/run.h"

#include <cstdio>
#include <ctime>
#include <new>

#include "app/options.h"
#include "app/output_file.h"
#include "app/standard_streams.h"
#include "core/point_list.h"
#include "core/random.h"
#include "maze/maze.h"
#include "output/postscript.h"
#include "triangulation/delaunay.h"
#include "viewer/viewer.h"

namespace {

// The mesh and points of one run.
struct Maze {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds;
};

int WritePage(const OutputFile& out, const Maze& maze, bool withSolution) {
  PageWriter page;
  if (StartPage(out, &page) != 0) return 1;
  int failed = WriteMaze(maze.tree, maze.points, page.stream, withSolution);
  return FinishPage(&page, failed != 0);
}

// A single output carries the solution; with a solution file, the output
// gets the maze alone.
int WriteOutputs(const RunConfig& config, const Maze& maze) {
  CatchInterrupts();
  if (!config.has_solution) return WritePage(config.output, maze, true);
  if (WritePage(config.output, maze, false) != 0) return 1;
  return WritePage(config.solution, maze, true);
}

int Run(int argc, char** argv) {
  SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
  RunConfig config;
  ParseResult parsed = ParseOptions(argc, argv, &config);
  if (parsed != kParseRun) {
    CloseOutputs(&config);
    return parsed == kParseDone ? 0 : 1;
  }
  if (config.seeded) SeedRandom(config.seed);

  // Any stage that fails makes the status 1; warnings do not.
  Maze maze;
  maze.bounds = config.bounds;
  int status = RunPointSources(config, &maze.points, &maze.bounds);
  if (Triangulate(&maze.tree, maze.points, maze.bounds) != 0) {
    std::fputs("Not enough memory\n", stderr);
    status = 1;
  } else if (CreateMaze(maze.tree) != 0) {
    std::fputs("Error creating maze\n", stderr);
    status = 1;
  } else if (config.viewer) {
    InitViewer(&argc, argv);
    ViewMaze(&maze.tree, &maze.points, maze.bounds);
  } else if (WriteOutputs(config, maze) != 0) {
    status = 1;
  }

  FreeTriangles(&maze.tree);
  FreePoints(&maze.points);
  CloseOutputs(&config);
  return status;
}

}  // namespace

int RunTrimaze(int argc, char** argv) {
  SecureStandardStreams();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory\n", stderr);
    return 1;
  }
}
