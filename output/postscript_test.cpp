/*
 * Checks the PostScript pages at three levels: the number formatting by itself, pages printed by
 * the trimaze binary, and pages or drawings built in-process. Binary tests compare the text with
 * golden files or parse it back with ParsePage and look at its walls, ends and solution. The two
 * large tests build the expected result in one plain pass and require the writer or BuildDrawing
 * to give the same order. Random inputs use fixed seeds, so a failure can be repeated.
 */
#include "output/postscript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/point_list.h"
#include "core/random.h"
#include "maze/maze.h"
#include "output/maze_drawing.h"
#include "points/grids.h"
#include "testing/maze_page.h"
#include "testing/postscript_page.h"
#include "testing/run_binary.h"
#include "triangulation/triangulate.h"

namespace {

const std::string kTestData = std::string(TRIMAZE_SOURCE_DIR) + "/output/testdata/";

// The reference for AppendNumber: what the C library prints. Six significant digits with sign and
// exponent, as in -1.79769e+308, fit easily in 64 bytes.
std::string Printf(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

// A maze made in-process, written with WriteMaze to a memory stream.
struct Made {
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = kDefaultBounds;
  FinishedMaze maze;
  // Triangles hold pointers to the points as their vertices, so the tree is freed before the
  // points.
  ~Made() {
    FreeTriangles(&tree);
    FreePoints(&points);
  }
  std::string Write(bool with_solution) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(WriteMaze(maze, points, stream, with_solution), 0);
    // Closing the stream brings data and size up to date, so the text is copied only after it. The
    // buffer then belongs to the caller, who frees it.
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
  }
};

}  // namespace

TEST(PostScript, NumbersPrintAsPercentG) {
  // Values around the turns of "%g": 0.0001 stays decimal while 1e-05 takes an exponent; 999999.4
  // rounds to 999999 but 999999.5 to 1e+06; -0.0 keeps its sign. The list also holds the smallest
  // and the largest double.
  const double awkward[] = {0.0001,  1e-05,     0.00012345678, 123456,
                            1234567, 999999.5,  999999.4,      -0.0,
                            0.0,     72.5,      72.0,          1e15,
                            1e-300,  0.1 + 0.2, 9.9999995,     -306.123456789,
                            4e-5,    1e100,     5e-324,        1.7976931348623157e308};
  for (double x : awkward) {
    std::string text;
    AppendNumber(&text, x);
    EXPECT_EQ(text, Printf(x)) << x;
  }
  Random random;
  SeedRandom(&random, 3);
  for (int i = 0; i < 100000; ++i) {
    double x = (NextRandom(&random) - 16384) * std::pow(10.0, NextRandom(&random) % 24 - 12) /
               (1 + NextRandom(&random));
    std::string text;
    AppendNumber(&text, x);
    // Stops at the first mismatch, where an EXPECT could report up to 100000 of them.
    ASSERT_EQ(text, Printf(x)) << x;
  }
}

TEST(PostScript, GoldenPages) {
  struct {
    const char* args;
    const char* files;  // produced file = golden file, or "-" for standard output
  } cases[] = {
      {"-d 42 -u 3 3", "-=uniform-3x3.ps"},
      {"-d 7 -t 4 5", "-=triangle-4x5.ps"},
      {"-d 1 -c 3 8", "-=circular-3x8.ps"},
      {"-d 5 -i survey.txt -o m.ps s.ps", "m.ps=survey-maze.ps s.ps=survey-sol.ps"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    // Copied for each case, though only the last one reads it.
    WriteFile(dir + "/survey.txt", ReadFile(kTestData + "survey.txt"));
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
    for (const std::string& pair : SplitArgs(c.files)) {
      // Splits at the equals sign: "-=uniform-3x3.ps" compares standard output with
      // uniform-3x3.ps, and "m.ps=survey-maze.ps" compares a file the run left in its directory.
      // The comparison is byte for byte, so even a change of spacing in the writer needs new
      // golden files.
      std::string produced = pair.substr(0, pair.find('='));
      std::string golden = pair.substr(pair.find('=') + 1);
      std::string text = produced == "-" ? r.out : ReadFile(dir + "/" + produced);
      EXPECT_EQ(text, ReadFile(kTestData + golden)) << c.args << ": " << golden;
    }
  }
}

TEST(PostScript, GridPageLayout) {
  RunResult r = RunTrimazeBinary(SplitArgs("-d 42 -u 3 3"), MakeScratchDir());
  const std::string& text = r.out;
  // A backward search starting at position 0 can match only there, so this tests that the page
  // begins with the header.
  EXPECT_EQ(
      text.rfind(
          "%!PS-Adobe-2.0\n% Header / functions\n1 setlinecap 1 setlinejoin 1 setlinewidth\n", 0),
      0u);
  EXPECT_NE(text.find("\n% Vertices\n/x [\n540\n540\n540\n540\n384\n"), std::string::npos);
  Page page = ParsePage(text);
  ASSERT_TRUE(page.ok);
  for (double x : page.x) EXPECT_EQ(x, std::floor(x));
  // The first decimal point after the header is the solution colour's.
  EXPECT_EQ(text.find('.', text.find("% Vertices")), text.find("0.65 0.85 1") + 1);
  EXPECT_EQ(text.substr(text.size() - 9), "showpage\n");
}

TEST(PostScript, DroppedPointsAreLeftOutAndIndicesStayConsecutive) {
  // The file's points are older than the grid's, so they are inserted last:
  // a duplicate and a point 2 units from a grid point are dropped.
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/extra.txt", "384 288\n228 506\n300 400\n");
  RunResult r = RunTrimazeBinary(SplitArgs("-d 3 -i extra.txt -u 3 3"), dir);
  Page page = ParsePage(r.out);
  ASSERT_TRUE(page.ok);
  ASSERT_EQ(page.x.size(), 17u);  // 16 grid points and (300, 400)
  EXPECT_EQ(page.x.back(), 300);
  EXPECT_EQ(page.y.back(), 400);
  std::set<int> used;
  for (auto& w : page.walls) used.insert({w.first, w.second});
  for (auto& t : page.ends) used.insert(t.begin(), t.end());
  for (auto& t : page.solution) used.insert(t.begin(), t.end());
  // The lowest and highest index in use are the first and last of the 17 vertices, so nothing
  // drawn refers past the arrays.
  EXPECT_EQ(*used.begin(), 0);
  EXPECT_EQ(*used.rbegin(), 16);
}

TEST(PostScript, EachWallOnceAndTheSolutionOnlyInItsVariant) {
  for (const char* args : {"-d 9 -u 8 8", "-d 2 -b 7 9", "-d 4 -s 12 5 -r 40"}) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(std::string(args) + " -o m.ps s.ps"), dir);
    Page maze = ParsePage(ReadFile(dir + "/m.ps"));
    Page sol = ParsePage(ReadFile(dir + "/s.ps"));
    ASSERT_TRUE(maze.ok && sol.ok) << args;
    EXPECT_FALSE(maze.has_solution);
    EXPECT_TRUE(sol.has_solution);
    // The two pages come from one run, so the same walls must appear in both and in the same
    // order.
    EXPECT_EQ(maze.walls, sol.walls);
    std::set<std::pair<int, int>> seen;
    for (auto w : maze.walls) {
      // A wall written as "3 7" or "7 3" is the same wall. Putting the smaller index first lets
      // the set catch a repeat in either direction; w is a copy, so the page is left as parsed.
      if (w.first > w.second) std::swap(w.first, w.second);
      EXPECT_TRUE(seen.insert(w).second)
          << args << ": wall " << w.first << " " << w.second << " twice";
    }
    EXPECT_EQ(sol.ends.size(), 2u) << args;
    EXPECT_FALSE(sol.solution.empty()) << args;
  }
}

TEST(PostScript, CoincidingEndsAndAMissingSolution) {
  // Start and goal in one cell: a column of slivers over one wide cell.
  Made m;
  auto P = [&](double x, double y) {
    Point* p;
    AddPoint(&m.points, &p, x, y);
    return p;
  };
  // Two columns 4 units apart, the right one 5 units higher, which the loop below joins into a
  // zigzag strip.
  std::vector<Point*> left, right;
  for (int i = 0; i < 4; ++i) {
    left.push_back(P(100, 100 + 10 * i));
    right.push_back(P(104, 105 + 10 * i));
  }
  Triangle* t;
  MakeTriangle(&m.tree, &t, left[0], right[0], P(80, 80));
  // Each step adds two slivers: the first has corners (100, 100), (104, 105) and (100, 110), the
  // second (104, 105), (100, 110) and (104, 115). Three steps and the wide cell make 7 cells.
  for (int i = 0; i + 1 < 4; ++i) {
    MakeTriangle(&m.tree, &t, left[i], right[i], left[i + 1]);
    MakeTriangle(&m.tree, &t, right[i], left[i + 1], right[i + 1]);
  }
  Random random;
  SeedRandom(&random, 1);
  ASSERT_EQ(CreateMaze(m.tree, &random, MazeStyle{}, &m.maze), 0);
  // The maze itself gives a column like this two ends; the page is asked
  // for with the first cell as both, and the route that one cell.
  m.maze.start = m.maze.goal = m.maze.from = 0;
  m.maze.to = -1;
  m.maze.solution = {0};
  Page page = ParsePage(m.Write(true));
  ASSERT_TRUE(page.ok);
  // One cell that is both start and goal is painted once, not twice.
  EXPECT_EQ(page.ends.size(), 1u);
  EXPECT_TRUE(page.has_solution);
  // The route's only cell is an end, and end cells are left out of the shading, so the section has
  // its heading but no cells.
  EXPECT_TRUE(page.solution.empty());

  // A failed solution search leaves no mark: the section stays empty.
  Made g;
  UniformGrid(&g.points, &g.bounds, 5, 5);
  ASSERT_EQ(Triangulate(&g.tree, g.points, g.bounds), 0);
  ASSERT_EQ(CreateMaze(g.tree, &random, MazeStyle{}, &g.maze), 0);
  // Clearing the route after a successful CreateMaze stands for a search that found none; the two
  // ends remain set and must still be drawn.
  g.maze.solution.clear();
  Page unsolved = ParsePage(g.Write(true));
  ASSERT_TRUE(unsolved.ok);
  EXPECT_TRUE(unsolved.has_solution);
  EXPECT_TRUE(unsolved.solution.empty());
  EXPECT_EQ(unsolved.ends.size(), 2u);
}

TEST(PostScript, LongSectionsAreWrittenInOrderToFilesAndMemory) {
  // Long enough for the vertex arrays to come in chunks and for every
  // section to be formatted in parts: each number and line where one pass
  // in order puts it, whether the page stays in memory or goes to a file.
  Drawing d;
  Random random;
  SeedRandom(&random, 11);
  // This is 197839 vertices: three full chunks of 65535 and one of 1234, hence the "4 array def"
  // expected below.
  const size_t vertices = 3 * kPostScriptArrayLimit + 1234;
  for (size_t k = 0; k < vertices; ++k) {
    // Repeated values (the cache's hits), whole numbers and long decimals.
    double x = k % 5 == 0 ? static_cast<double>(k % 977) * 4.004004004
                          : (NextRandom(&random) - 16384) / (1.0 + NextRandom(&random));
    d.x.push_back(k % 7 == 0 ? std::round(x) : x);
    d.y.push_back(x * 1e-3 + static_cast<double>(k % 13));
  }
  for (size_t i = 0; i < 150000; ++i) {
    d.walls.push_back(static_cast<int32_t>(i * 7919 % vertices));
    // The multipliers scatter the indices, so neighbouring lines differ and a misplaced part
    // shows. For i = 1 the wall is 7919 104729; for i = 2 it is 15838 11619, since 209458 wraps
    // past the last vertex.
    d.walls.push_back(static_cast<int32_t>(i * 104729 % vertices));
  }
  for (size_t i = 0; i < 3 * 50000; ++i) d.solution.push_back(static_cast<int32_t>(i % vertices));
  d.ends = {1, 2, 3, 4, 5, 6};
  // A side of 1000 gives the writer a tolerance of 0.01 units. The coordinates must read back that
  // closely from "%g", or the page would be written relative to the box's corner and the expected
  // text would not match.
  d.box = {0, 0, 1000, 1000};

  auto array = [&](const char* name, const std::vector<double>& values) {
    std::string text = std::string("/") + name + " 4 array def\n";
    for (size_t k = 0; k < values.size(); ++k) {
      // At k = 65535 this closes chunk 0 with "] put" and opens "x 1 [". The final chunk is closed
      // by the return below.
      if (k % kPostScriptArrayLimit == 0) {
        if (k > 0) text += "] put\n";
        text += std::string(name) + " " + std::to_string(k / kPostScriptArrayLimit) + " [\n";
      }
      text += Printf(values[k]) + "\n";
    }
    return text + "] put\n";
  };
  std::string cells;
  for (size_t i = 0; i < d.solution.size(); i += 3)
    cells += std::to_string(d.solution[i]) + " " + std::to_string(d.solution[i + 1]) + " " +
             std::to_string(d.solution[i + 2]) + " t\n";
  std::string walls;
  for (size_t i = 0; i < d.walls.size(); i += 2)
    walls += std::to_string(d.walls[i]) + " " + std::to_string(d.walls[i + 1]) + " e\n";
  // Starts at the vertices, so the header is not compared here. The drawing has no goal cells and
  // no caption, so showpage follows the ends directly.
  const std::string want = "\n% Vertices\n" + array("x", d.x) + array("y", d.y) +
                           "\n% Solution\n0.65 0.85 1 setrgbcolor\n" + cells +
                           "\n% Maze\n0 setgray\n" + walls +
                           "\n% Goal\n1 0 0 setrgbcolor\n1 2 3 t\n4 5 6 t\nshowpage\n";

  PageLayout layout = LayOutPage(PageOptions{}, d.box);
  Sink memory;
  ASSERT_EQ(WritePostScript(d, layout, true, &memory), 0);
  const std::string& page = memory.buffer;
  size_t at = page.find("\n% Vertices\n");
  ASSERT_NE(at, std::string::npos);
  // Compares everything from the vertices to the end of the page. As a plain true or false, a
  // failure does not print both long texts.
  EXPECT_TRUE(page.compare(at, std::string::npos, want) == 0);

  Sink file;
  file.file = std::tmpfile();
  ASSERT_NE(file.file, nullptr);
  ASSERT_EQ(WritePostScript(d, layout, true, &file), 0);
  std::rewind(file.file);
  // The sink's offset is taken as the length of the page, so the comparison below checks that
  // count along with the bytes.
  std::string written(SinkOffset(file), '\0');
  EXPECT_EQ(std::fread(&written[0], 1, written.size(), file.file), written.size());
  std::fclose(file.file);
  EXPECT_TRUE(written == page);
}

TEST(Drawing, ALargeMazeDrawsItsCellsInInOrder) {
  // Large enough for the strokes to be collected in ranges side by side.
  Made m;
  m.bounds = {0, 0, 1000, 1000};
  ASSERT_EQ(UniformGrid(&m.points, &m.bounds, 190, 190), 0);
  ASSERT_EQ(Triangulate(&m.tree, m.points, m.bounds), 0);
  Random random;
  SeedRandom(&random, 4);
  ASSERT_EQ(CreateMaze(m.tree, &random, MazeStyle{}, &m.maze), 0);
  Drawing d;
  ASSERT_EQ(BuildDrawing(m.maze, m.points, m.bounds, &d), 0);
  // Guards the test's purpose: with fewer triangles the equalities below could pass without the
  // large case being tried. A 190 by 190 grid with each square cut in two gives about 72200.
  ASSERT_GT(CountTriangles(m.tree), 65536u);

  Drawing want;
  for (const Point* p = m.points; p != nullptr; p = p->next) {
    // A point that belongs to no triangle gets no vertex. The others must be numbered in list
    // order without gaps, because the cells and walls below refer to them by index.
    if (p->triangles == nullptr) continue;
    EXPECT_EQ(p->index, static_cast<int32_t>(want.x.size()));
    want.x.push_back(p->x);
    want.y.push_back(p->y);
  }
  // The callback captures nothing and receives the expected drawing through the untyped pointer
  // instead. Visiting the tree once, in order, fixes the order that the drawing has to reproduce.
  ForEachTriangle(
      m.tree,
      [](Triangle* t, void* c) {
        Drawing* w = static_cast<Drawing*>(c);
        auto cell = [t](std::vector<int32_t>* to) {
          for (const Point* v : t->vertex) to->push_back(v->index);
        };
        // A marked cell counts as solution only if it is not an end; ends go to their own list
        // below, so no cell lands in both.
        if ((t->flags & FLAG_MARK) && !(t->flags & FLAG_END)) cell(&w->solution);
        for (int k = 0; k < 3; ++k)
          if (t->flags & kWallFlag[k]) {
            // Side k of a triangle runs between the two corners that EdgeTable gives for k, and it
            // is drawn only when that side's wall flag is set.
            w->walls.push_back(t->vertex[EdgeTable.first[k]]->index);
            w->walls.push_back(t->vertex[EdgeTable.second[k]]->index);
          }
        if (t->flags & FLAG_END) cell(&w->ends);
      },
      &want);
  EXPECT_EQ(d.x, want.x);
  EXPECT_EQ(d.y, want.y);
  EXPECT_EQ(d.solution, want.solution);
  EXPECT_EQ(d.walls, want.walls);
  EXPECT_EQ(d.ends, want.ends);
  // Without this, two empty solution lists would compare equal and the check above would prove
  // nothing.
  EXPECT_FALSE(d.solution.empty());
}
