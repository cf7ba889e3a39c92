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
#include "output/drawing.h"
#include "output/page.h"
#include "output/pdf.h"
#include "output/png.h"
#include "output/postscript.h"
#include "output/svg.h"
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

// The drawing as every output of the run gets it.
struct Pages {
  Drawing drawing;
  PageLayout layout;
  double dpi;
  std::string recipe;
};

// A word as a POSIX shell reads it back: bare when it is made of harmless
// characters, else in single quotes.
std::string ShellWord(const std::string& word) {
  const char kPlain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=.,/:@%";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Recipe(const RunConfig& config, uint32_t seed) {
  std::string recipe = "trimaze -d " + std::to_string(seed);
  for (const std::string& word : config.shape) recipe += " " + ShellWord(word);
  return recipe;
}

long long CountPoints(const Point* p) {
  long long n = 0;
  for (; p != nullptr; p = p->next) ++n;
  return n;
}

Format FormatOf(const RunConfig& config, const OutputFile& out) {
  return config.format_given ? config.format : FormatOfName(out.name);
}

int WritePage(const OutputFile& out, Format format, const Pages& pages, bool withSolution,
              Progress* progress) {
  SetProgressStage(
      progress,
      ("writing " + std::string(out.name != nullptr ? out.name : "standard output")).c_str());
  PageWriter page;
  if (StartPage(out, &page) != 0) return 1;
  Sink sink;
  sink.file = page.stream;
  const Drawing& d = pages.drawing;
  int failed = 0;
  switch (format) {
    case Format::kPostScript:
      failed = WritePostScript(d, pages.layout, withSolution, &sink);
      break;
    case Format::kSvg:
      failed = WriteSvg(d, pages.layout, pages.recipe, withSolution, &sink);
      break;
    case Format::kPdf:
      failed = WritePdf(d, pages.layout, pages.recipe, withSolution, &sink);
      break;
    case Format::kPng:
      failed = WritePng(d, pages.layout, pages.dpi, withSolution, &sink);
      break;
  }
  return FinishPage(&page, failed != 0);
}

// A single output carries the solution; with a solution file, the output
// gets the maze alone. A page too large for its format is reported before
// anything is written.
int WriteOutputs(const RunConfig& config, const Maze& maze, uint32_t seed, Progress* progress) {
  Pages pages;
  if (BuildDrawing(maze.tree, maze.points, maze.bounds, &pages.drawing) != 0) {
    std::fputs("Out of memory\n", stderr);
    return 1;
  }
  pages.layout = LayOutPage(config.page, pages.drawing.box);
  pages.dpi = config.page.dpi;
  pages.recipe = Recipe(config, seed);
  const OutputFile* outputs[] = {&config.output, config.has_solution ? &config.solution : nullptr};
  for (const OutputFile* out : outputs) {
    if (out == nullptr) continue;
    std::string problem = PageProblem(pages.layout, FormatOf(config, *out), pages.dpi);
    if (problem.empty()) continue;
    std::fprintf(stderr, "Can not write %s: %s\n",
                 out->name != nullptr ? out->name : "standard output", problem.c_str());
    return 1;
  }
  CatchInterrupts();
  const OutputFile& first = config.output;
  if (!config.has_solution) return WritePage(first, FormatOf(config, first), pages, true, progress);
  if (WritePage(first, FormatOf(config, first), pages, false, progress) != 0) return 1;
  return WritePage(config.solution, FormatOf(config, config.solution), pages, true, progress);
}

// Triangulates, unless the points are more than the memory left can
// triangulate: then it fails at once, where the work would end in a kill or
// in minutes of swapping.
int TriangulateIfItFits(Maze* maze, Progress* progress) {
  long long n = CountPoints(maze->points);
  if (!MemoryFits(n * kTriangulationBytesPerPoint)) return 1;
  SetProgressStage(progress, "triangulating", "points", n);
  return Triangulate(&maze->tree, maze->points, maze->bounds, progress);
}

int RunStages(const RunConfig& config, uint32_t seed, int argc, char** argv, Maze* maze,
              Progress* progress) {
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
  if (WriteOutputs(config, *maze, seed, progress) != 0) status = 1;
  return status;
}

int Run(int argc, char** argv) {
  RunConfig config;
  ParseResult parsed = ParseOptions(argc, argv, &config);
  if (parsed != kParseRun) {
    CloseOutputs(&config);
    return parsed == kParseDone ? 0 : 1;
  }
  uint32_t seed = config.seeded ? config.seed : static_cast<uint32_t>(std::time(nullptr));
  SeedRandom(seed);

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
  int status = RunStages(config, seed, argc, argv, &maze, progress);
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
