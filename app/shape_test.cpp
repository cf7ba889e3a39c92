// Shaped mazes (--shape, --fill), made by the program's own option reader
// and stages and checked against the shapes' geometry written out here on
// its own: every cell's centroid inside, with --fill every vertex too, the
// passages a spanning tree of exactly the cells, the ends among them. Then
// through the binary: the same command line gives the same bytes in every
// format, pieces are reported, and outline files that cannot be used end
// with one line, status 1 and no output file touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/maze_run.h"
#include "app/output_file.h"
#include "app/run.h"
#include "shapes/outline.h"
#include "testing/postscript_page.h"
#include "testing/run_binary.h"

namespace {

using Inside = std::function<bool(double x, double y, double slack)>;

double Hypot(double x, double y) { return std::sqrt(x * x + y * y); }

// Crossing count over rings, for the shapes given as polygons.
bool InsideRings(const std::vector<std::vector<OutlinePoint>>& rings, double x, double y) {
  bool inside = false;
  for (const auto& ring : rings)
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const OutlinePoint& a = ring[i];
      const OutlinePoint& b = ring[j];
      if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y))
        inside = !inside;
    }
  return inside;
}

double DistanceToRings(const std::vector<std::vector<OutlinePoint>>& rings, double x, double y) {
  double best = 1e300;
  for (const auto& ring : rings)
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const OutlinePoint& a = ring[i];
      const OutlinePoint& b = ring[j];
      double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
      double t = l2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / l2 : 0;
      t = std::fmax(0, std::fmin(1, t));
      best = std::fmin(best, Hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
  return best;
}

// The outline of a fitted shape as the maze sees it, for the shapes whose
// curve is not checked on its own.
Inside Polygon(const std::string& shape, const Bounds& rect) {
  Outline outline;
  EXPECT_EQ(BuiltInOutline(shape, &outline), 0);
  auto rings = FitOutline(outline, rect).rings;
  return [rings](double x, double y, double slack) {
    return InsideRings(rings, x, y) || DistanceToRings(rings, x, y) <= slack;
  };
}

// A square of 100 with a square hole of 40 in its middle, and two squares
// apart: the second of the two is the smaller.
const char kFramedSquare[] = "0 0\n100 0\n100 100\n0 100\n\n30 30\n70 30\n70 70\n30 70\n";
const char kTwoSquares[] = "0 0\n100 0\n100 100\n0 100\n\n150 0\n190 0\n190 40\n150 40\n";

// A disc with a round hole of half its radius, as a drawing, and a
// command that turns the drawing into a PNG silhouette and one that draws a
// disc as a JPEG.
const char kRingSvg[] =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" "
    "height=\"240\">\n<path fill=\"black\" fill-rule=\"evenodd\" d=\"M 20 120 A 100 100 0 1 "
    "0 220 120 A 100 100 0 1 0 20 120 Z M 70 120 A 50 50 0 1 0 170 120 A 50 50 0 1 0 70 120 "
    "Z\"/>\n</svg>\n";
const char kMakePng[] = "rsvg-convert ring.svg -o ring.png";
const char kMakeJpeg[] =
    "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=jpeggray -g240x240 -r72 -sOutputFile=disc.jpg "
    "-c 'newpath 120 120 100 0 360 arc fill showpage'";

// How far a traced outline may stray from the drawn one, in drawing units:
// a pixel of the silhouette (2.5 units here) and the tracing's half pixel.
constexpr double kTraced = 4;

struct ShapeCase {
  const char* name;
  const char* rectangle;       // -x and -y
  const char* shape;           // the --shape value; a file's name when text is given
  const char* text;            // the outline file's content, none for a built-in
  Inside inside;               // the true shape (slack: how far outside still counts)
  const char* make = nullptr;  // a command that makes the file from text
};

bool InRing(double x, double y, double slack, double outer, double inner) {
  double r = Hypot(x - 300, y - 300);
  return r <= outer + slack && r >= inner - slack;
}

std::vector<ShapeCase> Cases() {
  const Bounds square = {0, 0, 600, 600};
  return {
      {"circle", "-x 0 600 -y 0 600", "circle", nullptr,
       [](double x, double y, double slack) { return Hypot(x - 300, y - 300) <= 300 + slack; }},
      {"ellipse", "-x 0 800 -y 0 600", "ellipse", nullptr,
       [](double x, double y, double slack) {
         double u = (x - 400) / (400 + slack), v = (y - 300) / (300 + slack);
         return u * u + v * v <= 1;
       }},
      {"ring", "-x 0 600 -y 0 600", "ring", nullptr,
       [](double x, double y, double slack) {
         // The hole's polygon lies inside its circle, by at most its chords'
         // height.
         double r = Hypot(x - 300, y - 300);
         return r <= 300 + slack && r >= 150 * std::cos(M_PI / 720) - slack;
       }},
      {"hexagon", "-x 0 600 -y 0 600", "hexagon", nullptr,
       [](double x, double y, double slack) {
         double dx = std::fabs(x - 300), dy = std::fabs(y - 300);
         return dy <= 300 * std::sqrt(3.0) / 2 + slack && dx + dy / std::sqrt(3.0) <= 300 + slack;
       }},
      {"heart", "-x 0 600 -y 0 600", "heart", nullptr, Polygon("heart", square)},
      {"star", "-x 0 600 -y 0 600", "star", nullptr, Polygon("star", square)},
      {"text outline with a hole", "-x 0 600 -y 0 600", "framed.txt", kFramedSquare,
       [](double x, double y, double slack) {
         bool outer = x >= -slack && x <= 600 + slack && y >= -slack && y <= 600 + slack;
         bool hole = x > 180 + slack && x < 420 - slack && y > 180 + slack && y < 420 - slack;
         return outer && !hole;
       }},
      {"SVG drawing", "-x 0 600 -y 0 600", "ring.svg", kRingSvg,
       [](double x, double y, double slack) { return InRing(x, y, slack + kTraced, 300, 150); }},
      {"PNG silhouette", "-x 0 600 -y 0 600", "ring.png", kRingSvg,
       [](double x, double y, double slack) { return InRing(x, y, slack + kTraced, 300, 150); },
       kMakePng},
      {"JPEG silhouette", "-x 0 600 -y 0 600", "disc.jpg", "",
       [](double x, double y, double slack) { return InRing(x, y, slack + kTraced, 300, 0); },
       kMakeJpeg},
  };
}

double CentroidX(const Triangle* t) {
  return (t->vertex[0]->x + t->vertex[1]->x + t->vertex[2]->x) / 3;
}
double CentroidY(const Triangle* t) {
  return (t->vertex[0]->y + t->vertex[1]->y + t->vertex[2]->y) / 3;
}

// What is wrong with the maze of args (in dir) against inside, or "".
std::string MazeProblem(const std::string& args, const std::string& dir, const Inside& inside,
                        bool vertices_inside) {
  std::vector<std::string> words = SplitArgs("trimaze " + args);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  if (chdir(dir.c_str()) != 0) return "no folder";
  CommandLine config;
  ParseResult parsed =
      AcceptCommandLine(static_cast<int>(argv.size()), argv.data(), &config, nullptr);
  if (parsed != kParseRun) return "options refused";
  MazeRun run;
  int status = 0;
  if (MakeMaze(config, config.seed, nullptr, &run, &status) != 0) return "no maze";
  std::vector<Triangle*> cells;
  ForEachTriangle(
      run.tree, [](Triangle* t, void* c) { static_cast<std::vector<Triangle*>*>(c)->push_back(t); },
      &cells);
  std::string problem;
  size_t passages = 0, ends = 0;
  for (size_t i = 0; i < cells.size() && problem.empty(); ++i) {
    Triangle* t = cells[i];
    t->serial = static_cast<int32_t>(i);
    if (!inside(CentroidX(t), CentroidY(t), 0))
      problem = "a cell's centroid is outside: " + std::to_string(CentroidX(t)) + " " +
                std::to_string(CentroidY(t));
    for (const Point* v : t->vertex)
      if (vertices_inside && !inside(v->x, v->y, 1e-6))
        problem = "a vertex is outside: " + std::to_string(v->x) + " " + std::to_string(v->y);
    if (t->flags & FLAG_END) ++ends;
    for (int k = 0; k < 3; ++k) {
      const Triangle* n = t->neighbor[k];
      if (n == nullptr && !(t->flags & kWallFlag[k])) problem = "an outer edge without a wall";
      if (!(t->flags & kOpenFlag[k])) continue;
      if (n == nullptr) problem = "a passage out of the maze";
      ++passages;
    }
  }
  if (problem.empty() && (ends < 1 || ends > 2)) problem = "not one or two end cells";
  // Every passage is opened on both sides: a tree has cells - 1 of them.
  if (problem.empty() && passages != 2 * (cells.size() - 1))
    problem = "passages: " + std::to_string(passages / 2) + " for " + std::to_string(cells.size()) +
              " cells";
  if (problem.empty()) {
    std::vector<bool> seen(cells.size(), false);
    std::vector<Triangle*> stack{cells[0]};
    seen[0] = true;
    size_t reached = 1;
    while (!stack.empty()) {
      Triangle* t = stack.back();
      stack.pop_back();
      for (int k = 0; k < 3; ++k) {
        Triangle* n = t->neighbor[k];
        if (!(t->flags & kOpenFlag[k]) || seen[n->serial]) continue;
        seen[n->serial] = true;
        ++reached;
        stack.push_back(n);
      }
    }
    if (reached != cells.size()) problem = "the passages do not reach every cell";
  }
  FreeMaze(&run);
  return problem;
}

TEST(Shapes, CellsInsideAndPassagesASpanningTreeOfThem) {
  for (const ShapeCase& c : Cases()) {
    for (const char* points : {"-r 3000", "--fill 3000", "-t 40 40"}) {
      std::string dir = MakeScratchDir();
      if (c.make != nullptr) {
        WriteFile(dir + "/ring.svg", kRingSvg);
        ASSERT_EQ(RunProgram("/bin/sh", {"-c", c.make}, dir).status, 0) << c.make;
      } else if (c.text != nullptr) {
        WriteFile(dir + "/" + c.shape, c.text);
      }
      std::string args = std::string("-d 5 ") + c.rectangle + " --shape " + c.shape + " " + points;
      bool fill = std::string(points).rfind("--fill", 0) == 0;
      EXPECT_EQ(MazeProblem(args, dir, c.inside, fill), "") << c.name << ": " << args;
      // The binary's page: the end cells inside, and with --fill every
      // vertex (the page writes six digits).
      RunResult r = RunTrimazeBinary(SplitArgs(args + " -o m.ps"), dir);
      ASSERT_EQ(r.status, 0) << c.name << ": " << args << Describe(r);
      Page page = ParsePage(ReadFile(dir + "/m.ps"));
      ASSERT_TRUE(page.ok) << c.name << ": " << page.problem;
      EXPECT_FALSE(page.walls.empty()) << c.name;
      for (const auto& end : page.ends) {
        double x = (page.x[end[0]] + page.x[end[1]] + page.x[end[2]]) / 3;
        double y = (page.y[end[0]] + page.y[end[1]] + page.y[end[2]]) / 3;
        EXPECT_TRUE(c.inside(x, y, 0.01)) << c.name << ": an end cell outside, " << args;
      }
      for (size_t v = 0; fill && v < page.x.size(); ++v)
        ASSERT_TRUE(c.inside(page.x[v], page.y[v], 0.01))
            << c.name << ": a vertex outside, " << page.x[v] << " " << page.y[v];
    }
  }
}

// --fill without a shape covers the rectangle; its points keep 4 units
// apart, also when the count asks for more than fit.
TEST(Shapes, FillKeepsItsPointsApart) {
  struct {
    const char* args;
    bool warns;
  } cases[] = {{"-d 3 -x 0 300 -y 0 200 --fill 2000", false},
               {"-d 3 -x 0 300 -y 0 200 --fill 20000", true},
               {"-d 3 -x 0 300 -y 0 300 --shape star --fill 50000", true}};
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(std::string(c.args) + " -o m.ps"), dir);
    ASSERT_EQ(r.status, 0) << c.args << Describe(r);
    EXPECT_EQ(r.err.find("closer than 4 units") != std::string::npos, c.warns) << c.args << r.err;
    // The vertices of the page: no two closer than 4.
    std::string ps = ReadFile(dir + "/m.ps");
    std::vector<double> xs, ys;
    size_t at = ps.find("/x [\n"), y_at = ps.find("/y [\n");
    ASSERT_NE(at, std::string::npos);
    for (const char* p = ps.c_str() + at + 5; *p != ']'; p = std::strchr(p, '\n') + 1)
      xs.push_back(std::atof(p));
    for (const char* p = ps.c_str() + y_at + 5; *p != ']'; p = std::strchr(p, '\n') + 1)
      ys.push_back(std::atof(p));
    ASSERT_EQ(xs.size(), ys.size());
    ASSERT_GT(xs.size(), 100u) << c.args;
    double closest = 1e300;
    for (size_t i = 0; i < xs.size(); ++i)
      for (size_t j = i + 1; j < xs.size(); ++j)
        closest = std::fmin(closest, Hypot(xs[i] - xs[j], ys[i] - ys[j]));
    // The page writes six digits.
    EXPECT_GE(closest, 4 - 1e-3) << c.args;
  }
}

// The fill keeps its points' x on a lattice, so a point may lie exactly on
// the edge between two later ones of the same x, where the location test's
// rounding misses it in both triangles; such a point is moved off its line
// and the points triangulated again, with the messages of that attempt
// alone. Both lines dropped a point with "No enclosing triangle for ...".
TEST(Shapes, FillPointOnAnEdgeBetweenLaterOnesIsPlaced) {
  const char* cases[] = {"-d 145 -x 0 2000 -y 0 2000 --shape ring --fill 20000",
                         "-d 59 -x 0 2000 -y 0 2000 --fill 50000"};
  for (const char* args : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(std::string(args) + " -o m.ps"), dir);
    ASSERT_EQ(r.status, 0) << args << Describe(r);
    EXPECT_EQ(r.err, "") << args;
    Page page = ParsePage(ReadFile(dir + "/m.ps"));
    ASSERT_TRUE(page.ok) << args << page.problem;
    EXPECT_GT(page.walls.size(), 10000u) << args;
  }
  // A book gathers each maze's messages apart: the first attempt's stay out
  // of them too.
  std::string dir = MakeScratchDir();
  RunResult r = RunTrimazeBinary(
      SplitArgs("-d 59 --count 2 --jobs 2 -x 0 2000 -y 0 2000 --fill 50000 -o book.pdf"), dir);
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.err, "");
}

double SmallestAngle(const Triangle* t) {
  double smallest = 180;
  for (int k = 0; k < 3; ++k) {
    const Point* a = t->vertex[k];
    const Point* b = t->vertex[(k + 1) % 3];
    const Point* c = t->vertex[(k + 2) % 3];
    double ux = b->x - a->x, uy = b->y - a->y, wx = c->x - a->x, wy = c->y - a->y;
    smallest = std::fmin(smallest, std::atan2(std::fabs(ux * wy - uy * wx), ux * wx + uy * wy) *
                                       180 / 3.14159265358979);
  }
  return smallest;
}

// A traced silhouette's outline steps along its pixels; the fill smooths
// it first, so its cells are as well shaped as a built-in shape's: 99 % of
// 20 degrees or more, none under 10 away from the outline (no outer wall).
TEST(Shapes, FillOfTracedShapesWithoutSlivers) {
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/ring.svg", kRingSvg);
  ASSERT_EQ(RunProgram("/bin/sh", {"-c", kMakePng}, dir).status, 0);
  for (const char* args : {"-d 1 --shape ring.png --fill 1500", "-d 2 --shape ring.svg --fill 600",
                           "-d 3 -x 0 2000 -y 0 2000 --shape ring.png --fill 20000"}) {
    std::vector<std::string> words = SplitArgs(std::string("trimaze ") + args);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    CommandLine config;
    ASSERT_EQ(AcceptCommandLine(static_cast<int>(argv.size()), argv.data(), &config, nullptr),
              kParseRun)
        << args;
    MazeRun run;
    int status = 0;
    ASSERT_EQ(MakeMaze(config, config.seed, nullptr, &run, &status), 0) << args;
    std::vector<Triangle*> cells;
    ForEachTriangle(
        run.tree,
        [](Triangle* t, void* c) { static_cast<std::vector<Triangle*>*>(c)->push_back(t); },
        &cells);
    size_t well_shaped = 0;
    double inner_smallest = 180;
    for (const Triangle* t : cells) {
      double angle = SmallestAngle(t);
      if (angle >= 20) ++well_shaped;
      if (t->neighbor[0] != nullptr && t->neighbor[1] != nullptr && t->neighbor[2] != nullptr)
        inner_smallest = std::fmin(inner_smallest, angle);
    }
    EXPECT_GE(well_shaped, 0.99 * cells.size()) << args << ": " << cells.size() << " cells";
    EXPECT_GE(inner_smallest, 10) << args;
    FreeMaze(&run);
  }
}

// The counts --fill reads: whole numbers, with an exponent too; anything
// else is refused in one line that names the option.
TEST(Shapes, FillCountsReadWholeOrRefused) {
  struct {
    const char* count;
    const char* says;  // on standard error for a count read, on standard output for a refusal
  } cases[] = {
      {"1e6", "Fill: 1000000 points would come closer than 4 units"},
      {"2.5e5", "Fill: 250000 points would come closer than 4 units"},
      {"300000", "Fill: 300000 points would come closer than 4 units"},
      {"1.5", nullptr},
      {"10abc", nullptr},
      {"0x10", nullptr},
      {"e5", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary({"-d", "1", "--fill", c.count, "-o", "m.ps"}, dir);
    if (c.says != nullptr) {
      EXPECT_EQ(r.status, 0) << c.count << Describe(r);
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.count << ": " << r.err;
    } else {
      EXPECT_EQ(r.status, 1) << c.count << Describe(r);
      EXPECT_EQ(r.out, "Option --fill takes a whole number of points, e.g. 3000 or 1e6\n")
          << c.count;
      EXPECT_FALSE(FileExists(dir + "/m.ps")) << c.count;
    }
  }
}

// A rectangle whose area overflows has no spacing for a fill: one line,
// before any file is made. A strip thinner than the spacing is filled
// across, with a warning; one too thin for points 4 apart is refused.
TEST(Shapes, FillOfRectanglesTooLargeOrTooThin) {
  for (const char* args : {"-x 0 1e300 -y 0 1e300 --fill 100", "-x -1e308 1e308 --fill 100",
                           "-x 0 1e300 -y 0 1e300 --shape heart --fill 100"}) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 -o m.ps ") + args), dir);
    EXPECT_EQ(r.status, 1) << args << Describe(r);
    EXPECT_EQ(r.out,
              "Option --fill can not fill the rectangle: it is too large (its area overflows)\n")
        << args;
    EXPECT_EQ(r.err, "") << args;
    EXPECT_FALSE(FileExists(dir + "/m.ps")) << args;
  }
  std::string dir = MakeScratchDir();
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1 -x 0 20000 -y 0 8 --fill 200 -o m.ps"), dir);
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.err,
            "Fill: the shape is about 8 units across, too thin for 200 points; making "
            "about 667\n");
  // Vertices along both sides, all the way.
  std::string ps = ReadFile(dir + "/m.ps");
  size_t y_at = ps.find("/y [\n"), x_at = ps.find("/x [\n");
  ASSERT_NE(y_at, std::string::npos);
  std::vector<double> xs, ys;
  for (const char* p = ps.c_str() + x_at + 5; *p != ']'; p = std::strchr(p, '\n') + 1)
    xs.push_back(std::atof(p));
  for (const char* p = ps.c_str() + y_at + 5; *p != ']'; p = std::strchr(p, '\n') + 1)
    ys.push_back(std::atof(p));
  ASSERT_EQ(xs.size(), ys.size());
  std::vector<int> low(20, 0), high(20, 0);
  for (size_t i = 0; i < xs.size(); ++i) {
    int slice = static_cast<int>(xs[i] / 1000);
    if (slice < 0 || slice >= 20) continue;
    ++(ys[i] < 4 ? low : high)[slice];
  }
  for (int slice = 0; slice < 20; ++slice) {
    EXPECT_GT(low[slice], 10) << slice;
    EXPECT_GT(high[slice], 10) << slice;
  }
  r = RunTrimazeBinary(SplitArgs("-d 1 -x 0 20000 -y 0 3 --fill 200 -o m.ps"), dir);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_EQ(r.err.rfind("Fill: the shape is about 3 units across, too thin for points 4 units "
                        "apart\nFillGrid() failed\n",
                        0),
            0u)
      << r.err;
}

TEST(Shapes, SameCommandSameBytesInEveryFormat) {
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/framed.txt", kFramedSquare);
  for (const char* shape : {"heart --fill 2000", "ring -r 800", "framed.txt -t 20 20"}) {
    for (const char* file : {"m.ps", "m.svg", "m.pdf", "m.png"}) {
      std::string args = std::string("-d 9 --shape ") + shape + " -o " + file;
      ASSERT_EQ(RunTrimazeBinary(SplitArgs(args), dir).status, 0) << args;
      std::string first = ReadFile(dir + "/" + file);
      ASSERT_EQ(RunTrimazeBinary(SplitArgs(args), dir).status, 0) << args;
      EXPECT_EQ(ReadFile(dir + "/" + file), first) << args;
      EXPECT_GT(first.size(), 100u) << args;
    }
  }
  // The recipe in the metadata names the shape.
  RunResult r = RunTrimazeBinary(SplitArgs("-d 9 --shape heart --fill 500 -o m.svg"), dir);
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(ReadFile(dir + "/m.svg").find("trimaze -d 9 --shape heart --fill 500"),
            std::string::npos);
}

TEST(Shapes, PiecesApartKeepTheLargestWithAWarning) {
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/two.txt", kTwoSquares);
  RunResult r = RunTrimazeBinary(
      SplitArgs("-d 2 -x 0 600 -y 0 600 --shape two.txt --fill 2000 -o m.ps"), dir);
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.err.find("The shape falls into pieces: kept the largest, left out "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" cells of 1 other piece\n"), std::string::npos) << r.err;
  // The smaller square (x beyond 150 of 190, fitted: beyond 473.7) has no
  // cell left: no vertex there on the page.
  std::string ps = ReadFile(dir + "/m.ps");
  size_t at = ps.find("/x [\n");
  for (const char* p = ps.c_str() + at + 5; *p != ']'; p = std::strchr(p, '\n') + 1)
    ASSERT_LT(std::atof(p), 330) << "a vertex of the smaller piece";
}

// A PNG file's signature and header chunk for an image of width x height
// (the checksum is not checked before the size).
std::string PngHeader(uint32_t width, uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 255);
  png += std::string("\x08\x00\x00\x00\x00\0\0\0\0", 9);
  return png;
}

TEST(Shapes, OutlineFilesThatCannotBeUsedChangeNothing) {
  std::string made = MakeScratchDir();
  WriteFile(made + "/ring.svg", kRingSvg);
  ASSERT_EQ(RunProgram("/bin/sh", {"-c", kMakePng}, made).status, 0);
  std::string png = ReadFile(made + "/ring.png");
  // A corridor two pixels wide spiralling through the whole drawing: an
  // outline of millions of pixels whose simplifying splits are uneven.
  std::string spiral =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2048\" height=\"2048\">"
      "<path fill=\"none\" stroke=\"black\" stroke-width=\"2\" d=\"M 2 2";
  for (int lo = 2, hi = 2045; hi - lo > 4; lo += 4, hi -= 4)
    spiral += " L " + std::to_string(hi) + " " + std::to_string(lo) + " L " + std::to_string(hi) +
              " " + std::to_string(hi) + " L " + std::to_string(lo) + " " + std::to_string(hi) +
              " L " + std::to_string(lo) + " " + std::to_string(lo + 4);
  spiral += "\"/></svg>\n";
  std::string specks =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"202\" height=\"202\">"
      "<path stroke=\"black\" stroke-dasharray=\"1 1\" d=\"";
  for (int row = 0; row < 101; ++row) specks += "M0 " + std::to_string(2 * row) + ".5H202";
  specks += "\"/></svg>\n";
  struct {
    const char* name;
    std::string content;  // written to the file; none for a missing file
    const char* says;     // what the line says after "Can not use shape <file>: "
  } cases[] = {
      {"missing.txt", "", "no such file"},
      {"empty.txt", "", "it holds no outline"},
      {"two.txt", "0 0\n10 10\n", "ring 1 has fewer than 3 vertices"},
      {"words.txt", "0 0\n10 zero\n10 10\n", "line 2 is not a pair of numbers x y"},
      {"bowtie.txt", "0 0\n100 100\n100 0\n0 100\n", "its outline crosses itself"},
      {"flat.txt", "0 0\n50 0\n100 0\n", "its outline crosses itself"},
      {"crossing.txt", "0 0\n100 0\n100 100\n0 100\n\n50 50\n150 50\n150 150\n50 150\n",
       "its outline crosses itself"},
      {"truncated.png", png.substr(0, png.size() / 2), "not a readable image"},
      {"huge.png", PngHeader(200000, 100000), "the image is too large (200000 x 100000 pixels"},
      {"white.png", PngHeader(0, 0), "not a readable image"},
      // More than 256 codes in a Huffman table: the decoder would write past
      // its tables.
      {"huffman.jpg",
       std::string("\xFF\xD8\xFF\xC4\x00\x13\x00", 7) + std::string(16, '\x20') +
           std::string(64, '\x01'),
       "a JPEG Huffman table is corrupt"},
      {"blank.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>\n",
       "it holds no inside area"},
      {"broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", "not a readable SVG file"},
      // 101 rows of 101 dashes: noise, not an outline.
      {"specks.svg", specks, "its silhouette falls into more than 10000 pieces"},
      {"spiral.svg", spiral, "its outline winds too long to trace"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    if (std::string(c.name) != "missing.txt") WriteFile(dir + "/" + c.name, c.content);
    WriteFile(dir + "/m.ps", "old");
    RunResult r = RunTrimazeBinary(
        SplitArgs(std::string("-d 1 -o m.ps new.ps --shape ") + c.name + " -r 50"), dir);
    EXPECT_EQ(r.status, 1) << c.name << Describe(r);
    std::string line = std::string("Can not use shape ") + c.name + ": ";
    EXPECT_EQ(r.out.rfind(line, 0), 0u) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.name << ": " << r.out;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(ReadFile(dir + "/m.ps"), "old") << c.name;
    EXPECT_FALSE(FileExists(dir + "/new.ps")) << c.name;
  }
}

}  // namespace
