#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "app/options.h"
#include "app/output_file.h"
#include "app/standard_streams.h"
#include "core/memory_limit.h"
#include "core/point_list.h"
#include "core/progress.h"
#include "core/random.h"
#include "maze/maze.h"
#include "output/postscript.h"
#include "triangulation/delaunay.h"
#include "viewer/viewer.h"

namespace {

// The triangulation's peak need per point, measured at a million points of
// a grid (the worst of the point sources): 96 bytes beyond the points.
constexpr double kTriangulationBytesPerPoint = 96;

// The mesh and points of one run.
struct Maze {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds;
};

long long CountPoints(const Point* p) {
  long long n = 0;
  for (; p != nullptr; p = p->next) ++n;
  return n;
}

int WritePage(const OutputFile& out, const Maze& maze, bool withSolution, Progress* progress) {
  SetProgressStage(
      progress,
      ("writing " + std::string(out.name != nullptr ? out.name : "standard output")).c_str());
  PageWriter page;
  if (StartPage(out, &page) != 0) return 1;
  int failed = WriteMaze(maze.tree, maze.points, page.stream, withSolution);
  return FinishPage(&page, failed != 0);
}

// A single output carries the solution; with a solution file, the output
// gets the maze alone.
int WriteOutputs(const RunConfig& config, const Maze& maze, Progress* progress) {
  CatchInterrupts();
  if (!config.has_solution) return WritePage(config.output, maze, true, progress);
  if (WritePage(config.output, maze, false, progress) != 0) return 1;
  return WritePage(config.solution, maze, true, progress);
}

// Triangulates, unless the points are more than the memory left can
// triangulate: then it fails at once, where the work would end in a kill or
// in minutes of swapping.
int TriangulateIfItFits(Maze* maze, Progress* progress) {
  long long n = CountPoints(maze->points);
  if (!MemoryFits(n * kTriangulationBytesPerPoint)) return 1;
  SetProgressStage(progress, "triangulating", "points", n);
  return TriangulateCounted(&maze->tree, maze->points, maze->bounds, progress);
}

int RunStages(const RunConfig& config, int argc, char** argv, Maze* maze, Progress* progress) {
  // Any stage that fails makes the status 1; warnings do not.
  SetProgressStage(progress, "adding points");
  int status = RunPointSources(config, &maze->points, &maze->bounds);
  if (TriangulateIfItFits(maze, progress) != 0) {
    std::fputs("Not enough memory\n", stderr);
    return 1;
  }
  SetProgressStage(progress, "making the maze");
  if (CreateMaze(maze->tree) != 0) {
    std::fputs("Error creating maze\n", stderr);
    return 1;
  }
  if (config.viewer) {
    StopProgress(progress);
    InitViewer(&argc, argv);
    ViewMaze(&maze->tree, &maze->points, maze->bounds);
  }
  if (WriteOutputs(config, *maze, progress) != 0) status = 1;
  return status;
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

  // The status line only on a terminal, so that logs and captured output
  // stay as they are.
  Progress line;
  Progress* progress = nullptr;
  if (!config.quiet && isatty(2) && !ClosedAtStart(2)) {
    progress = &line;
    StartProgress(progress, 2);
  }
  Maze maze;
  maze.bounds = config.bounds;
  int status = RunStages(config, argc, argv, &maze, progress);
  StopProgress(progress);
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
