// Benchmark of the stages after the triangulation: the maze, the drawing
// and the PostScript page, on one triangulation made once. Making the maze
// again on the same mesh gives the same maze (the linking clears every
// flag), so each run redoes exactly the work of a command line's run.
//
// The points are those of '-x 0 4000 -y 0 4000 -u 999 999' (a uniform grid
// of a million points) or of '-x 0 4000 -y 0 4000 -r 1000000'. Every figure
// is the median and the minimum of several runs (the machine is shared);
// the page goes to /dev/null through the writer's own buffered sink. The
// last line gives a hash of the page's bytes, to compare builds by.
//
//   trimaze_maze_bench [uniform|random] [runs]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/build_warning.h"
#include "bench/timing.h"
#include "core/point_list.h"
#include "core/random.h"
#include "maze/maze.h"
#include "output/drawing.h"
#include "output/maze_drawing.h"
#include "output/page.h"
#include "output/postscript.h"
#include "points/grids.h"
#include "triangulation/triangulate.h"

namespace {

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3u;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  bool random_points = argc > 1 && std::strcmp(argv[1], "random") == 0;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  WarnUnlessReleaseBuild();

  Point* points = nullptr;
  Bounds bounds = {0, 0, 4000, 4000};
  Random random;
  SeedRandom(&random, 1);
  if (random_points)
    RandomGrid(&points, &bounds, 1000000, &random);
  else
    UniformGrid(&points, &bounds, 999, 999);
  TriangleTree tree = nullptr;
  std::FILE* err = std::freopen("/dev/null", "w", stderr);  // dropped points' messages
  (void)err;
  double t0 = Now();
  if (Triangulate(&tree, points, bounds) != 0) std::abort();
  double triangulate = Now() - t0;
  uint32_t after_points = random.state;

  Figures maze, drawing, page, total;
  std::string bytes;
  for (int r = 0; r <= runs; ++r) {
    random.state = after_points;
    t0 = Now();
    FinishedMaze finished;
    if (CreateMaze(tree, &random, MazeStyle{}, &finished) != 0) std::abort();
    double t1 = Now();
    Drawing d;
    if (BuildDrawing(finished, points, bounds, &d) != 0) std::abort();
    double t2 = Now();
    Sink sink;
    if (r == runs)
      sink.buffer.reserve(64u << 20);  // the untimed last run, kept for the hash
    else
      sink.file = std::fopen("/dev/null", "wb");
    if (WritePostScript(d, LayOutPage(PageOptions{}, d.box), true, &sink) != 0) std::abort();
    double t3 = Now();
    if (sink.file != nullptr) std::fclose(sink.file);
    if (r == runs) {
      bytes.swap(sink.buffer);
      break;
    }
    maze.runs.push_back(t1 - t0);
    drawing.runs.push_back(t2 - t1);
    page.runs.push_back(t3 - t2);
    total.runs.push_back(t3 - t0);
  }
  std::printf("trimaze maze and page stages, %s points: %zu cells, median and min of %d runs, ms\n",
              random_points ? "1000000 random" : "999 x 999 grid", CountTriangles(tree), runs);
  std::printf("%-22s %10s %10s\n", "stage", "median", "min");
  std::printf("%-22s %10.1f\n", "triangulation (once)", 1e3 * triangulate);
  const Figures* rows[] = {&maze, &drawing, &page, &total};
  const char* names[] = {"maze", "drawing", "PostScript", "maze + output"};
  for (int i = 0; i < 4; ++i)
    std::printf("%-22s %10.1f %10.1f\n", names[i], 1e3 * rows[i]->Median(), 1e3 * rows[i]->Min());
  std::printf("page: %zu bytes, FNV-1a %016llx\n", bytes.size(),
              static_cast<unsigned long long>(Fnv1a(bytes)));
  FreeTriangles(&tree);
  FreePoints(&points);
  return 0;
}
