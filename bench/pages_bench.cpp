// Benchmark of the page writers: for mazes of growing size, the time to
// build the drawing and to write it in each format, and each file's size,
// beside the triangulation of the same maze; then the writers' time per cell
// at every size, which stays flat for a stage that grows as n or n log n.
//
// Seeds are fixed and the points lie 6 units apart, in a square that grows
// with n, as '-x 0 4236 -y 0 4236 -u 706 706' for a million cells. Every
// figure is the median and the minimum of several runs (the machine is
// shared); files go to /dev/null through the writers' own buffered sink.
//
//   trimaze_pages_bench [max-cells] [runs]
//
// max-cells caps the sizes (default 1000000); runs is the number of runs per
// figure (default 5).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/build_warning.h"
#include "bench/timing.h"
#include "core/point_list.h"
#include "core/random.h"
#include "maze/maze.h"
#include "output/drawing.h"
#include "output/maze_drawing.h"
#include "output/page.h"
#include "output/pdf.h"
#include "output/png.h"
#include "output/postscript.h"
#include "output/svg.h"
#include "points/grids.h"
#include "triangulation/triangulate.h"

namespace {

struct Maze {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds;
  FinishedMaze maze;
  ~Maze() {
    FreeTriangles(&tree);
    FreePoints(&points);
  }
};

// A uniform grid of about `cells` triangles, 6 units apart.
void MakeMaze(long cells, Maze* m, double* triangulate) {
  int c = static_cast<int>(std::lround(std::sqrt(cells / 2.0)));
  double side = 6.0 * c;
  m->bounds = {0, 0, side, side};
  Random random;
  SeedRandom(&random, 1);
  UniformGrid(&m->points, &m->bounds, c, c);
  double t0 = Now();
  if (Triangulate(&m->tree, m->points, m->bounds) != 0) std::abort();
  *triangulate = Now() - t0;
  if (CreateMaze(m->tree, &random, MazeStyle{}, &m->maze) != 0) std::abort();
}

enum Kind { kPs, kSvg, kPdf, kPngLetter };
const char* const kKindNames[] = {"PostScript", "SVG", "PDF", "PNG letter 150 dpi"};

// Writes d once in the kind's format to /dev/null; returns the bytes written.
uint64_t WriteOnce(Kind kind, const Drawing& d, const PageLayout& plain, const PageLayout& letter) {
  Sink sink;
  sink.file = std::fopen("/dev/null", "wb");
  int failed = 0;
  switch (kind) {
    case kPs:
      failed = WritePostScript(d, plain, true, &sink);
      break;
    case kSvg:
      failed = WriteSvg(d, plain, "trimaze -d 1", true, &sink);
      break;
    case kPdf:
      failed = WritePdf(d, plain, "trimaze -d 1", true, &sink);
      break;
    case kPngLetter:
      failed = WritePng(d, letter, 150, true, &sink);
      break;
  }
  std::fclose(sink.file);
  if (failed) std::abort();
  return SinkOffset(sink);
}

}  // namespace

int main(int argc, char** argv) {
  long max_cells = argc > 1 ? std::atol(argv[1]) : 1000000;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  WarnUnlessReleaseBuild();
  std::printf("trimaze page writers: median and min of %d runs, times in ms, sizes in MB\n", runs);

  {  // warm-up
    Maze m;
    double t;
    MakeMaze(10000, &m, &t);
    Drawing d;
    BuildDrawing(m.maze, m.points, m.bounds, &d);
    PageLayout plain = LayOutPage(PageOptions{}, d.box);
    for (int k = kPs; k <= kPngLetter; ++k) WriteOnce(static_cast<Kind>(k), d, plain, plain);
  }

  PageOptions letter_options;
  letter_options.paper = true;
  ParsePaper("letter", &letter_options.paper_width, &letter_options.paper_height);
  const long sizes[] = {62500, 250000, 1000000};
  std::vector<std::string> per_cell;
  for (long cells : sizes) {
    if (cells > max_cells) continue;
    Figures triangulate, build;
    Figures write[4];
    uint64_t bytes[4] = {0, 0, 0, 0};
    long made = 0;
    for (int r = 0; r < runs; ++r) {
      Maze m;
      double t;
      MakeMaze(cells, &m, &t);
      triangulate.runs.push_back(t);
      made = static_cast<long>(CountTriangles(m.tree));
      Drawing d;
      double t0 = Now();
      if (BuildDrawing(m.maze, m.points, m.bounds, &d) != 0) std::abort();
      build.runs.push_back(Now() - t0);
      PageLayout plain = LayOutPage(PageOptions{}, d.box);
      PageLayout letter = LayOutPage(letter_options, d.box);
      for (int k = kPs; k <= kPngLetter; ++k) {
        t0 = Now();
        bytes[k] = WriteOnce(static_cast<Kind>(k), d, plain, letter);
        write[k].runs.push_back(Now() - t0);
      }
    }
    std::printf("\n%ld cells (%ld asked for)\n", made, cells);
    std::printf("%-22s %10s %10s %10s %10s %12s\n", "stage", "median", "min", "x PS", "MB",
                "size x PS");
    std::printf("%-22s %10.1f %10.1f\n", "triangulation", 1e3 * triangulate.Median(),
                1e3 * triangulate.Min());
    std::printf("%-22s %10.1f %10.1f\n", "drawing (shared)", 1e3 * build.Median(),
                1e3 * build.Min());
    for (int k = kPs; k <= kPngLetter; ++k) {
      std::printf("%-22s %10.1f %10.1f %10.2f %10.2f", kKindNames[k], 1e3 * write[k].Median(),
                  1e3 * write[k].Min(), write[k].Median() / write[kPs].Median(), bytes[k] / 1e6);
      if (k != kPngLetter) std::printf(" %12.3f", bytes[k] / static_cast<double>(bytes[kPs]));
      std::printf("\n");
    }
    char line[200];
    std::snprintf(line, sizeof line, "%-10ld %12.0f %12.0f %12.0f %12.0f %12.0f %12.0f", made,
                  1e9 * triangulate.Median() / made, 1e9 * build.Median() / made,
                  1e9 * write[kPs].Median() / made, 1e9 * write[kSvg].Median() / made,
                  1e9 * write[kPdf].Median() / made, 1e9 * write[kPngLetter].Median() / made);
    per_cell.push_back(line);
  }
  std::printf("\nmedian ns per cell\n%-10s %12s %12s %12s %12s %12s %12s\n", "cells", "triangul",
              "drawing", "PostScript", "SVG", "PDF", "PNG letter");
  for (const std::string& line : per_cell) std::printf("%s\n", line.c_str());
  return 0;
}
