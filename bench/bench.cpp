// Benchmark of the batch pipeline: for each kind of point source and size,
// the time of every stage (points, triangulation, maze, PostScript output to
// /dev/null), the whole run and its peak memory, with CGAL's Delaunay
// triangulation of the same points beside it; then the insertion over the
// tree store against the one over the mesh store at sizes where the former
// finishes.
//
// Every case runs in a child process of its own, so that its peak memory is
// its own. Seeds are fixed; a warm-up case runs first; below a million
// points each figure is the best of three runs.
//
//   trimaze_bench [max-points] [kinds] [noref]
//
// max-points caps the sizes, 1,000 to 4,000,000 (default 1000000); kinds is
// a comma-separated subset of uniform,triangle,blob,ring,spiral,random
// ("all" for every one);
// noref skips the tree store's insertion, which alone takes minutes at 50,000 points.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "points/grids.h"
#include "testing/maze_page.h"
#include "triangulation/mesh/mesh_counts.h"
#include "triangulation/reference_delaunay.h"
#include "triangulation/triangulate.h"

#ifdef TRIMAZE_BENCH_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

// A point source scaled to about n points a few units apart: the rectangle
// grows with n as in '-x 0 4000 -y 0 4000 -u 999 999' for a million.
struct Shape {
  const char* name;
  void (*make)(Point** points, Bounds* bounds, long n);
};

long Root(long n) { return std::lround(std::sqrt(static_cast<double>(n))); }

Bounds Square(long n) {
  double side = 4.0 * std::sqrt(static_cast<double>(n));
  return {0.0, 0.0, side, side};
}

// Rings and spirals: 2 pi times as many points per ring as rings, so that
// the outer ring and the radial steps have the same spacing.
void RingCounts(long n, int* rings, int* per_ring) {
  *rings = static_cast<int>(std::lround(std::sqrt(n / (2 * M_PI))));
  *per_ring = static_cast<int>(std::lround(n / static_cast<double>(*rings)));
}

const Shape kShapes[] = {
    {"uniform",
     [](Point** p, Bounds* b, long n) {
       int c = static_cast<int>(Root(n)) - 1;
       UniformGrid(p, b, c, c);
     }},
    {"triangle",
     [](Point** p, Bounds* b, long n) {
       int c = static_cast<int>(Root(n));
       TriangleGrid(p, b, c, c);
     }},
    {"blob",
     [](Point** p, Bounds* b, long n) {
       int c = static_cast<int>(Root(n)) - 1;
       BlobGrid(p, b, c, c);
     }},
    {"ring",
     [](Point** p, Bounds* b, long n) {
       int rings, per_ring;
       RingCounts(n, &rings, &per_ring);
       CircularGrid(p, b, rings, per_ring);
     }},
    {"spiral",
     [](Point** p, Bounds* b, long n) {
       int rings, per_ring;
       RingCounts(n, &rings, &per_ring);
       SpiralGrid(p, b, per_ring, rings);
     }},
    {"random",
     [](Point** p, Bounds* b, long n) {
       Random random;
       SeedRandom(&random, 1);
       RandomGrid(p, b, static_cast<int>(n), &random);
     }},
    // The uniform grid and one point with a coordinate below the normal
    // range, inserted first (it is the newest).
    {"uniform+tiny",
     [](Point** p, Bounds* b, long n) {
       int c = static_cast<int>(Root(n)) - 1;
       UniformGrid(p, b, c, c);
       AddPoint(p, nullptr, 1e-310, 0.0);
     }},
};

long PeakKb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

size_t CountPoints(const Point* p) {
  size_t n = 0;
  for (; p != nullptr; p = p->next) ++n;
  return n;
}

// What a child reports back through its pipe.
struct Result {
  double points = 0, triangulate = 0, maze = 0, output = 0, release = 0, cgal = -1,
         cgal_ordered = -1;
  long point_count = 0, triangles = 0, peak_kb = 0;
  int failed = 0;
  MeshStats stats;
};

enum Mode { kPipeline, kReferenceOnly, kMeshOnly };

// One case, in this process: the whole pipeline, or one triangulation only.
Result RunCase(const Shape& shape, long n, Mode mode) {
  Result r;
  Point* points = nullptr;
  Bounds bounds = Square(n);
  Random random;
  SeedRandom(&random, 1);
  double t0 = Now();
  shape.make(&points, &bounds, n);
  r.points = Now() - t0;
  r.point_count = static_cast<long>(CountPoints(points));

  TriangleTree tree = nullptr;
  std::FILE* err = std::freopen("/dev/null", "w", stderr);  // dropped points' messages
  (void)err;
  t0 = Now();
  if (mode == kReferenceOnly)
    r.failed |= TriangulateReference(&tree, points, bounds);
  else
    r.failed |= TriangulateMeasured(&tree, points, bounds, nullptr, &r.stats);
  r.triangulate = Now() - t0;
  r.triangles = static_cast<long>(CountTriangles(tree));

  if (mode == kPipeline && r.failed == 0) {
    t0 = Now();
    FinishedMaze maze;
    r.failed |= CreateMaze(tree, &random, MazeStyle{}, &maze);
    r.maze = Now() - t0;
    if (r.failed == 0) {
      std::FILE* sink = std::fopen("/dev/null", "w");
      t0 = Now();
      r.failed |= WriteMaze(maze, points, sink, true);
      std::fclose(sink);
      r.output = Now() - t0;
    }
  }
  t0 = Now();
  FreeTriangles(&tree);
  FreePoints(&points);
  r.release = Now() - t0;
  r.peak_kb = PeakKb();
  return r;
}

#ifdef TRIMAZE_BENCH_CGAL
// CGAL's triangulation of the same points: spatially sorted (its default),
// or inserted one by one in the list's order (newest first) after the same
// four outer corners, each with the hint of the point inserted last in its
// cell of a grid, as the mesh store has.
void RunCgal(const Shape& shape, long n, Result* r) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;
  Point* points = nullptr;
  Bounds bounds = Square(n);
  shape.make(&points, &bounds, n);
  std::vector<Kernel::Point_2> input;
  for (const Point* p = points; p != nullptr; p = p->next) input.emplace_back(p->x, p->y);
  double t0 = Now();
  {
    Delaunay dt;
    dt.insert(input.begin(), input.end());
    r->cgal = Now() - t0;
    if (dt.number_of_faces() == 0 && input.size() > 3) r->cgal = -1;
  }
  t0 = Now();
  {
    Delaunay dt;
    const double m = 16.0;
    dt.insert(Kernel::Point_2(bounds.minx - m, bounds.miny - m));
    dt.insert(Kernel::Point_2(bounds.maxx + m, bounds.miny - m));
    dt.insert(Kernel::Point_2(bounds.maxx + m, bounds.maxy + m));
    Delaunay::Vertex_handle last = dt.insert(Kernel::Point_2(bounds.minx - m, bounds.maxy + m));
    // Hints from three grids, fine to coarse: the cell of the fine one is
    // often still empty while the points arrive scattered.
    struct HintGrid {
      int side;
      std::vector<Delaunay::Vertex_handle> cells;
    };
    int fine = std::max(1, static_cast<int>(std::sqrt(input.size() / 2.0)));
    HintGrid grids[3] = {{fine, {}}, {std::max(1, fine / 8), {}}, {std::max(1, fine / 64), {}}};
    for (HintGrid& g : grids) g.cells.resize(static_cast<size_t>(g.side) * g.side);
    double w = bounds.maxx - bounds.minx + 2 * m, h = bounds.maxy - bounds.miny + 2 * m;
    for (const Kernel::Point_2& q : input) {
      Delaunay::Vertex_handle* slot[3];
      Delaunay::Vertex_handle hint = last;
      for (int i = 2; i >= 0; --i) {
        const HintGrid& g = grids[i];
        int cx = static_cast<int>((q.x() - bounds.minx + m) / w * g.side);
        int cy = static_cast<int>((q.y() - bounds.miny + m) / h * g.side);
        cx = std::min(std::max(cx, 0), g.side - 1);
        cy = std::min(std::max(cy, 0), g.side - 1);
        slot[i] = &grids[i].cells[static_cast<size_t>(cy) * g.side + cx];
        if (*slot[i] != Delaunay::Vertex_handle()) hint = *slot[i];
      }
      last = dt.insert(q, hint->face());
      for (Delaunay::Vertex_handle* s : slot) *s = last;
    }
    r->cgal_ordered = Now() - t0;
  }
  FreePoints(&points);
}
#endif

// Runs f in a child process and returns what it wrote to the pipe.
template <typename F>
Result InChild(F f) {
  int fd[2];
  if (pipe(fd) != 0) std::abort();
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    Result r = f();
    ssize_t w = write(fd[1], &r, sizeof r);
    _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(fd[1]);
  Result r;
  r.failed = 1;
  ssize_t got = read(fd[0], &r, sizeof r);
  close(fd[0]);
  int status;
  waitpid(pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    r.failed = 1;
  return r;
}

bool Wanted(const char* kinds, const char* name) {
  if (kinds == nullptr) return true;
  std::string list = std::string(",") + kinds + ",";
  return list.find(std::string(",") + name + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  long max_points = argc > 1 ? std::atol(argv[1]) : 1000000;
  const char* kinds = argc > 2 && std::strcmp(argv[2], "all") != 0 ? argv[2] : nullptr;
  bool reference = !(argc > 3 && std::strcmp(argv[3], "noref") == 0);

  WarnUnlessReleaseBuild();
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  std::printf(
      "trimaze benchmark: the triangulation on one thread, the maze on up to eight; %ld processors "
      "online; times in ms, memory in MB\n\n",
      cpus);

  InChild([] { return RunCase(kShapes[0], 10000, kPipeline); });  // warm-up

  std::printf("%-12s %8s %8s %8s %9s %8s %8s %8s %9s %9s %7s %8s %8s %7s %5s %6s\n", "shape",
              "points", "cells", "points", "triangul", "maze", "output", "free", "total", "(min)",
              "peak", "CGAL", "CGAL ord", "x ord", "made", "ns/tri");
  const long sizes[] = {1000, 10000, 100000, 1000000, 4000000};
  for (const Shape& shape : kShapes) {
    if (!Wanted(kinds, shape.name)) continue;
    for (long n : sizes) {
      if (n > max_points) continue;
      // The median of five runs (of one where a run takes 20 s or more): a
      // shared machine is noisy. Stage times are those of the median run.
      std::vector<Result> runs;
      auto total = [](const Result& r) {
        return r.points + r.triangulate + r.maze + r.output + r.release;
      };
      for (int rep = 0; rep < 5; ++rep) {
        runs.push_back(InChild([&] { return RunCase(shape, n, kPipeline); }));
        if (total(runs[0]) >= 20.0) break;
      }
      std::sort(runs.begin(), runs.end(),
                [&](const Result& a, const Result& b) { return total(a) < total(b); });
      const Result& r = runs[runs.size() / 2];
      Result c;
      c.failed = 1;
#ifdef TRIMAZE_BENCH_CGAL
      c = InChild([&] {
        Result out;
        RunCgal(shape, n, &out);
        return out;
      });
#endif
      std::printf("%-12s %8ld %8ld %8.1f %9.1f %8.1f %8.1f %8.1f %9.1f %9.1f %7.1f ", shape.name,
                  r.point_count, r.triangles, 1e3 * r.points, 1e3 * r.triangulate, 1e3 * r.maze,
                  1e3 * r.output, 1e3 * r.release, 1e3 * total(r), 1e3 * total(runs[0]),
                  r.peak_kb / 1024.0);
      if (c.failed == 0 && c.cgal > 0 && c.cgal_ordered > 0)
        std::printf("%8.1f %8.1f %7.2f", 1e3 * c.cgal, 1e3 * c.cgal_ordered,
                    r.triangulate / c.cgal_ordered);
      else
        std::printf("%8s %8s %7s", "-", "-", "-");
      double made = static_cast<double>(r.stats.made);
      std::printf(" %5.1f %6.0f%s%s%s\n",
                  made / static_cast<double>(r.point_count ? r.point_count : 1),
                  made > 0 ? 1e9 * r.triangulate / made : 0.0, r.failed ? "  FAILED" : "",
                  r.stats.folded ? "  (folded)" : "", r.stats.whole_tree ? "  (tree search)" : "");
    }
  }

  if (!reference) return 0;
  std::printf("\nThe tree store against the mesh store (triangulation only)\n");
  std::printf("%-9s %8s %12s %10s %9s\n", "shape", "points", "tree store", "mesh", "speed-up");
  const long reference_sizes[] = {1000, 10000, 50000};
  for (const Shape& shape : kShapes) {
    if (!Wanted(kinds, shape.name)) continue;
    for (long n : reference_sizes) {
      if (n > max_points) continue;
      Result ref = InChild([&] { return RunCase(shape, n, kReferenceOnly); });
      Result mesh;
      for (int rep = 0; rep < 3; ++rep) {
        Result one = InChild([&] { return RunCase(shape, n, kMeshOnly); });
        if (rep == 0 || one.triangulate < mesh.triangulate) mesh = one;
      }
      std::printf("%-9s %8ld %12.1f %10.2f %9.0f%s\n", shape.name, mesh.point_count,
                  1e3 * ref.triangulate, 1e3 * mesh.triangulate, ref.triangulate / mesh.triangulate,
                  ref.failed || mesh.failed || ref.triangles != mesh.triangles ? "  MISMATCH" : "");
    }
  }
  return 0;
}
