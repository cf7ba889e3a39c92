// The drawing and the writers when memory runs out: at the first
// allocation, then the second, and so on, each must report failure (and
// leak nothing, which the sanitizer build checks) until it has enough, and
// then write the same bytes as without a limit.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "core/point_list.h"
#include "core/random.h"
#include "maze/maze.h"
#include "output/drawing.h"
#include "output/maze_drawing.h"
#include "output/page.h"
#include "output/pdf.h"
#include "output/postscript.h"
#include "output/svg.h"
#include "points/grids.h"
#include "testing/fault_injection.h"
#include "triangulation/triangulate.h"

namespace {

struct Maze {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  ~Maze() {
    FreeTriangles(&tree);
    FreePoints(&points);
  }
};

// Fails each allocation of step in turn until it succeeds; every failure
// must be a result of 1 (FailEachAllocationInTurn checks that). Returns the
// number of failed calls.
long FailUntilItFits(const std::function<int()>& step) {
  return FailEachAllocationInTurn(step, [](long) {});
}

TEST(OutputOutOfMemory, DrawingAndEveryWriterFailCleanlyThenWriteTheSamePage) {
  Maze m;
  Random random;
  SeedRandom(&random, 3);
  ASSERT_EQ(TriangleGrid(&m.points, &m.bounds, 8, 9), 0);
  ASSERT_EQ(Triangulate(&m.tree, m.points, m.bounds), 0);
  FinishedMaze maze;
  ASSERT_EQ(CreateMaze(m.tree, &random, MazeStyle{}, &maze), 0);

  Drawing want;
  ASSERT_EQ(BuildDrawing(maze, m.points, m.bounds, &want), 0);
  Drawing d;
  EXPECT_GT(FailUntilItFits([&] {
              d = Drawing();
              return BuildDrawing(maze, m.points, m.bounds, &d);
            }),
            0);
  EXPECT_EQ(d.x, want.x);
  EXPECT_EQ(d.walls, want.walls);

  PageOptions a4;
  ASSERT_EQ(ParsePaper("a4", &a4.paper_width, &a4.paper_height), 0);
  a4.paper = true;
  const std::string recipe = "trimaze -d 3 -t 8 9 --page a4";
  using Writer = std::function<int(const PageLayout&, Sink*)>;
  struct {
    const char* name;
    Writer write;
  } writers[] = {
      {"PostScript", [&](const PageLayout& l, Sink* s) { return WritePostScript(d, l, true, s); }},
      {"SVG", [&](const PageLayout& l, Sink* s) { return WriteSvg(d, l, recipe, true, s); }},
      {"PDF", [&](const PageLayout& l, Sink* s) { return WritePdf(d, l, recipe, true, s); }},
  };
  for (const auto& w : writers) {
    for (const PageOptions& options : {PageOptions{}, a4}) {
      SCOPED_TRACE(std::string(w.name) + (options.paper ? " on a4" : " on its own page"));
      PageLayout layout = LayOutPage(options, d.box);
      Sink reference;
      ASSERT_EQ(w.write(layout, &reference), 0);
      Sink sink;
      EXPECT_GT(FailUntilItFits([&] {
                  sink = Sink();
                  return w.write(layout, &sink);
                }),
                0);
      EXPECT_EQ(sink.buffer, reference.buffer);
    }
  }
}

}  // namespace
