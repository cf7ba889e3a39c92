// The ends of a maze through the built binary: a dense maze still gets two
// ends and a route; --ends shows them apart in every format and in the
// books; --start and --goal put them where asked, and refuse one cell for
// both; the route always joins the two chosen cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/image.h"
#include "testing/postscript_page.h"
#include "testing/run_binary.h"

namespace {

using Cell = std::array<int, 3>;
using Edge = std::pair<int, int>;

Edge Sorted(int a, int b) { return a < b ? Edge{a, b} : Edge{b, a}; }

// A PostScript page read back with its end cells told apart by colour.
struct EndsPage {
  Page page;
  std::vector<Cell> red, green;
};

EndsPage ReadEnds(const std::string& text) {
  EndsPage e{ParsePage(text), {}, {}};
  size_t goal = text.find("\n% Goal\n");
  if (goal == std::string::npos) return e;
  std::vector<Cell>* into = &e.red;
  size_t at = goal + 8;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = text.substr(at, end - at);
    if (line == "0 0.6 0 setrgbcolor") into = &e.green;
    Cell c;
    char op;
    if (std::sscanf(line.c_str(), "%d %d %d %c", &c[0], &c[1], &c[2], &op) == 4 && op == 't')
      into->push_back(c);
  }
  return e;
}

EndsPage MakePage(const std::string& args, const std::string& dir = MakeScratchDir()) {
  RunResult r = RunTrimazeBinary(SplitArgs(args + " -o maze.ps"), dir);
  EXPECT_EQ(r.status, 0) << args << ": " << Describe(r);
  EndsPage e = ReadEnds(ReadFile(dir + "/maze.ps"));
  EXPECT_TRUE(e.page.ok) << args << ": " << e.page.problem;
  return e;
}

std::array<double, 2> Centroid(const Page& p, const Cell& c) {
  return {(p.x[c[0]] + p.x[c[1]] + p.x[c[2]]) / 3, (p.y[c[0]] + p.y[c[1]] + p.y[c[2]]) / 3};
}

// What is wrong with the marked route from start to goal, or nothing: the
// shaded cells and the two ends must form one chain from the one end to
// the other, consecutive cells sharing an edge without a wall.
std::string RouteProblem(const Page& p, const Cell& start, const Cell& goal) {
  std::vector<Cell> route = p.solution;
  route.push_back(start);
  route.push_back(goal);
  std::set<Edge> walls;
  for (const Edge& w : p.walls) walls.insert(Sorted(w.first, w.second));
  std::map<Edge, std::vector<size_t>> by_edge;
  for (size_t i = 0; i < route.size(); ++i)
    for (int k = 0; k < 3; ++k) by_edge[Sorted(route[i][k], route[i][(k + 1) % 3])].push_back(i);
  std::vector<std::vector<size_t>> next(route.size());
  for (const auto& [edge, cells] : by_edge)
    if (cells.size() == 2 && !walls.count(edge)) {
      next[cells[0]].push_back(cells[1]);
      next[cells[1]].push_back(cells[0]);
    }
  size_t s = route.size() - 2, g = route.size() - 1;
  if (next[s].size() != 1 || next[g].size() != 1) return "an end is not the end of a chain";
  size_t walked = 1;
  for (size_t at = s, from = s; at != g; ++walked) {
    if (at != s && next[at].size() != 2) return "the route branches or breaks";
    size_t to = next[at][0] == from && at != s ? next[at][1] : next[at][0];
    from = at;
    at = to;
    if (walked > route.size()) return "the route runs in a circle";
  }
  if (walked != route.size()) return "shaded cells off the route";
  return "";
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The page as a reader renders it at 72 dpi: a pixel a point.
Image Render(const std::string& dir, const std::string& file) {
  std::string ext = file.substr(file.rfind('.') + 1);
  std::vector<std::string> command;
  std::string image = file + ".render";
  if (ext == "ps")
    command = {"gs",
               "-q",
               "-dSAFER",
               "-dBATCH",
               "-dNOPAUSE",
               "-sDEVICE=ppmraw",
               "-r72",
               "-sPAPERSIZE=letter",
               "-sOutputFile=" + image + ".ppm",
               file};
  else if (ext == "pdf")
    command = {"pdftoppm", "-r", "72", "-singlefile", file, image};
  else if (ext == "svg")
    command = {"rsvg-convert", "--dpi-x", "72", "--dpi-y", "72", "-o", image + ".png", file};
  if (ext == "png") return ReadPng(dir + "/" + file);
  RunResult r = RunProgram("/usr/bin/env", command, dir);
  EXPECT_EQ(r.status, 0) << file << ": " << r.out << r.err;
  return ext == "svg" ? ReadPng(dir + "/" + image + ".png") : ReadPpm(dir + "/" + image + ".ppm");
}

// The mean height (pixel rows from the top) of an ink, and how many pixels.
std::pair<double, long> InkRow(const Image& image, Ink ink) {
  double rows = 0;
  long count = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (InkOf(image.At(x, y)) == ink) {
        rows += y;
        ++count;
      }
  return {count > 0 ? rows / count : 0, count};
}

// Whether wall ink (black, or the grey of an antialiased wall) lies within
// radius of page point (x, y) of a page 792 points high.
bool WallNear(const Image& image, double x, double y, int radius) {
  int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(792 - y));
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      int u = px + dx, v = py + dy;
      if (u < 0 || v < 0 || u >= image.width || v >= image.height) continue;
      const Rgb& c = image.At(u, v);
      int high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
      if (high < 200 && high - low < 40) return true;
    }
  return false;
}

const char* const kFormats[] = {"ps", "pdf", "svg", "png"};

}  // namespace

TEST(Ends, ADenseMazeGetsTwoEndsAndARoute) {
  // Cells thinner than 5 units everywhere: the ends are chosen among all
  // cells, still the lowest and the highest.
  for (const char* args : {"-d 1 -t 96 124", "-d 2 -u 200 200", "-d 3 -t 96 124 --ends=colours"}) {
    EndsPage e = MakePage(args);
    std::vector<Cell> ends = e.red;
    ends.insert(ends.end(), e.green.begin(), e.green.end());
    ASSERT_EQ(ends.size(), 2u) << args;
    EXPECT_FALSE(e.page.solution.empty()) << args;
    Cell low = ends[0], high = ends[1];
    if (Centroid(e.page, low)[1] > Centroid(e.page, high)[1]) std::swap(low, high);
    EXPECT_LT(Centroid(e.page, low)[1], 75) << args;
    EXPECT_GT(Centroid(e.page, high)[1], 717) << args;
    EXPECT_EQ(RouteProblem(e.page, low, high), "") << args;
  }
}

TEST(Ends, EveryStyleShowsInEveryFormat) {
  for (const char* tool : {"gs", "pdftoppm", "rsvg-convert"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  // The walls as the cells style draws them; an opening leaves out one
  // boundary wall of each end, and nothing else.
  EndsPage cells = MakePage("-d 4 -t 9 12");
  std::set<Edge> all;
  for (const Edge& w : cells.page.walls) all.insert(Sorted(w.first, w.second));
  EndsPage open = MakePage("-d 4 -t 9 12 --ends=openings");
  ASSERT_EQ(open.red.size(), 1u);
  ASSERT_EQ(open.green.size(), 1u);
  std::set<Edge> kept;
  for (const Edge& w : open.page.walls) kept.insert(Sorted(w.first, w.second));
  std::vector<Edge> gone;
  std::set_difference(all.begin(), all.end(), kept.begin(), kept.end(), std::back_inserter(gone));
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(kept.size() + 2, all.size());
  for (const Edge& g : gone) {
    bool of_an_end = false;
    for (const Cell& c : {open.red[0], open.green[0]})
      for (int k = 0; k < 3; ++k) of_an_end |= Sorted(c[k], c[(k + 1) % 3]) == g;
    EXPECT_TRUE(of_an_end);
  }

  std::string dir = MakeScratchDir();
  for (const char* style : {"cells", "colours", "openings"})
    for (const char* format : kFormats) {
      std::string file = std::string(style) + "." + format;
      std::string args = "-d 4 -t 9 12 --dpi 72 --ends=" + std::string(style) + " -o " + file;
      RunResult r = RunTrimazeBinary(SplitArgs(args), dir);
      ASSERT_EQ(r.status, 0) << args << ": " << Describe(r);
      Image image = Render(dir, file);
      ASSERT_GT(image.width, 0) << file;
      auto [red_row, red] = InkRow(image, Ink::kRed);
      auto [green_row, green] = InkRow(image, Ink::kGreen);
      EXPECT_GT(red, 100) << file;
      if (std::string(style) == "cells") {
        EXPECT_EQ(green, 0) << file;
        EXPECT_GT(red_row, 0) << file;
      } else {
        // The start at the bottom red, the goal at the top green.
        EXPECT_GT(green, 100) << file;
        EXPECT_GT(red_row, 700) << file;
        EXPECT_LT(green_row, 92) << file;
      }
      // Where the opening is, the outer wall is missing on the page.
      for (const Edge& g : gone) {
        double mx = (open.page.x[g.first] + open.page.x[g.second]) / 2;
        double my = (open.page.y[g.first] + open.page.y[g.second]) / 2;
        EXPECT_EQ(WallNear(image, mx, my, 2), std::string(style) != "openings")
            << file << " at " << mx << "," << my;
      }
    }
}

TEST(Ends, LabelsStandBesideTheEndsOnlyWhenTheyAreToldApart) {
  std::string dir = MakeScratchDir();
  struct {
    const char* options;
    bool words;
  } cases[] = {{"--label", false},
               {"--label --ends=colours", true},
               {"--label --ends=openings", true},
               {"--ends=colours", false}};
  for (const auto& c : cases)
    for (const char* format : {"ps", "svg", "pdf"}) {
      std::string file = std::string("m.") + format;
      std::string args = "-d 5 -t 9 12 " + std::string(c.options) + " -o " + file;
      RunResult r = RunTrimazeBinary(SplitArgs(args), dir);
      ASSERT_EQ(r.status, 0) << args << ": " << Describe(r);
      std::string text = ReadFile(dir + "/" + file);
      if (std::string(format) == "pdf") {
        if (!Have("pdftotext")) continue;
        RunResult t = RunProgram("/usr/bin/env", {"pdftotext", file, "-"}, dir);
        text = t.out;
      }
      for (std::string word : {"Start", "Goal"}) {
        if (std::string(format) == "ps") word = "(" + word + ") show";
        if (std::string(format) == "svg") word = ">" + word + "</text>";
        EXPECT_EQ(text.find(word) != std::string::npos, c.words) << args << ": " << word;
      }
    }
}

TEST(Ends, BooksShowTheEndsAsThePagesDo) {
  if (!Have("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  std::string dir = MakeScratchDir();
  RunResult r = RunTrimazeBinary(
      SplitArgs("-d 9 -t 9 12 --count 2 --answers=after --ends=colours -o book.pdf"), dir);
  ASSERT_EQ(r.status, 0) << Describe(r);
  // Maze 1, maze 2, answer 1, answer 2: every page with both colours.
  for (int page = 1; page <= 4; ++page) {
    std::string n = std::to_string(page);
    RunResult p = RunProgram(
        "/usr/bin/env",
        {"pdftoppm", "-r", "72", "-f", n, "-l", n, "-singlefile", "book.pdf", "p" + n}, dir);
    ASSERT_EQ(p.status, 0) << p.err;
    Image image = ReadPpm(dir + "/p" + n + ".ppm");
    EXPECT_GT(InkRow(image, Ink::kRed).second, 100) << "page " << page;
    EXPECT_GT(InkRow(image, Ink::kGreen).second, 100) << "page " << page;
  }
  // A PostScript book's pages read back as single pages do.
  r = RunTrimazeBinary(SplitArgs("-d 9 -t 9 12 --count 2 --ends=openings -o book.ps"), dir);
  ASSERT_EQ(r.status, 0) << Describe(r);
  std::string book = ReadFile(dir + "/book.ps");
  size_t greens = 0;
  for (size_t at = book.find("0 0.6 0 setrgbcolor"); at != std::string::npos;
       at = book.find("0 0.6 0 setrgbcolor", at + 1))
    ++greens;
  EXPECT_EQ(greens, 2u);
}

TEST(Ends, EachPlaceChoosesItsCellAndTheRouteJoinsThem) {
  // A rectangular grid of 9 by 12 points on the default rectangle: cells
  // 58.5 units wide and 58.9 high.
  const double kStep = 59;
  struct {
    const char* place;
    double x, y;   // where the chosen cell's centroid must be near (-1: any)
    double reach;  // how near, in units
  } places[] = {
      {"bottom", -1, 72, kStep / 2},  {"top", -1, 720, kStep / 2},
      {"left", 72, -1, kStep / 2},    {"right", 540, -1, kStep / 2},
      {"bottom-left", 72, 72, kStep}, {"bottom-right", 540, 72, kStep},
      {"top-left", 72, 720, kStep},   {"top-right", 540, 720, kStep},
      {"300,400", 300, 400, kStep},   {"-1000,2000", 72, 720, kStep},
  };
  for (const auto& p : places)
    for (const char* role : {"start", "goal"}) {
      // The other end where this place is not.
      bool low = std::string(p.place).find("bottom") != std::string::npos || p.y == 72;
      std::string other = low ? "top-right" : "bottom-right";
      if (std::string(p.place) == "right") other = "left";
      bool start = std::string(role) == "start";
      std::string args = std::string("-d 11 -u 9 12 --ends=colours --") + role + "=" + p.place +
                         " --" + (start ? "goal" : "start") + "=" + other;
      EndsPage e = MakePage(args);
      ASSERT_EQ(e.red.size(), 1u) << args;
      ASSERT_EQ(e.green.size(), 1u) << args;
      const Cell& cell = start ? e.red[0] : e.green[0];
      auto c = Centroid(e.page, cell);
      if (p.x >= 0) {
        EXPECT_NEAR(c[0], p.x, p.reach) << args;
      }
      if (p.y >= 0) {
        EXPECT_NEAR(c[1], p.y, p.reach) << args;
      }
      EXPECT_EQ(RouteProblem(e.page, e.red[0], e.green[0]), "") << args;
    }
  // A point in a cell chooses that cell: its corners surround the point.
  EndsPage e = MakePage("-d 11 -r 200 --ends=colours --start=301.5,402.25");
  ASSERT_EQ(e.red.size(), 1u);
  const Page& pg = e.page;
  const Cell& s = e.red[0];
  int turns = 0;
  for (int k = 0; k < 3; ++k) {
    int a = s[k], b = s[(k + 1) % 3];
    double cross =
        (pg.x[b] - pg.x[a]) * (402.25 - pg.y[a]) - (pg.y[b] - pg.y[a]) * (301.5 - pg.x[a]);
    turns += cross > 0 ? 1 : cross < 0 ? -1 : 0;
  }
  EXPECT_EQ(std::abs(turns), 3);
}

TEST(Ends, PlacesWorkWithShapesAndEveryCarving) {
  const char* const carvings[] = {"",
                                  "--carve=backtrack",
                                  "--carve=prim",
                                  "--carve=wilson",
                                  "--braid=0.5",
                                  "--carve=prim --braid=1",
                                  "--shape=heart --fill=400",
                                  "--shape=ring --carve=backtrack"};
  for (const char* carving : carvings) {
    std::string args =
        std::string("-d 12 -t 20 24 --ends=openings --start=left --goal=right ") + carving;
    EndsPage e = MakePage(args);
    ASSERT_EQ(e.red.size(), 1u) << args;
    ASSERT_EQ(e.green.size(), 1u) << args;
    EXPECT_LT(Centroid(e.page, e.red[0])[0], Centroid(e.page, e.green[0])[0]) << args;
    EXPECT_EQ(RouteProblem(e.page, e.red[0], e.green[0]), "") << args;
  }
}

TEST(Ends, OneCellForBothIsRefused) {
  // The same place: refused with the options, before any file is touched.
  // With one end given, the message says where the other is by default.
  const char kBoth[] =
      "Options --start and --goal name the same place; the ends must be two cells\n";
  struct {
    const char* places;
    const char* out;
  } cases[] = {
      {"--start=top --goal=top", kBoth},
      {"--start=100,200 --goal=100,200", kBoth},
      {"--start=bottom-left --goal=bottom-left", kBoth},
      {"--start=1e2,2e2 --goal=100,200", kBoth},
      {"--start=top",
       "Option --start names top, where the goal is when --goal is not given; the "
       "ends must be two cells\n"},
      {"--goal=bottom",
       "Option --goal names bottom, where the start is when --start is not "
       "given; the ends must be two cells\n"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/old.ps", "kept\n");
    RunResult r = RunTrimazeBinary(
        SplitArgs("-d 1 -t 9 12 " + std::string(c.places) + " -o old.ps new.ps"), dir);
    EXPECT_EQ(r.status, 1) << c.places;
    EXPECT_EQ(r.out, c.out) << c.places;
    EXPECT_EQ(r.err, "") << c.places;
    EXPECT_EQ(ReadFile(dir + "/old.ps"), "kept\n") << c.places;
    EXPECT_FALSE(FileExists(dir + "/new.ps")) << c.places;
  }
  // Two places that name one cell of the maze made: one line, status 1,
  // no page written over an existing file.
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/old.ps", "kept\n");
  RunResult r =
      RunTrimazeBinary(SplitArgs("-d 1 -u 9 12 --start=bottom-left --goal=80,80 -o old.ps"), dir);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_EQ(r.err,
            "The start and the goal are the same cell of this maze; choose another --start or "
            "--goal\n");
  EXPECT_EQ(ReadFile(dir + "/old.ps"), "kept\n");
}

TEST(Ends, BadValuesAreRefusedInOneLine) {
  struct {
    const char* option;
    const char* out;
  } cases[] = {
      {"--ends=red", "Option --ends takes cells, colours or openings\n"},
      {"--start=middle",
       "Option --start takes bottom, top, left, right, bottom-left, bottom-right, top-left, "
       "top-right or X,Y in drawing units, e.g. 100,200\n"},
      {"--goal=1,",
       "Option --goal takes bottom, top, left, right, bottom-left, bottom-right, "
       "top-left, top-right or X,Y in drawing units, e.g. 100,200\n"},
      {"--goal=1e999,2",
       "Option --goal takes bottom, top, left, right, bottom-left, "
       "bottom-right, top-left, top-right or X,Y in drawing units, e.g. "
       "100,200\n"},
  };
  // Exponents as -x takes them, but no hexadecimal, no words and no
  // half-written exponent.
  std::vector<std::string> bad = {"--start=0x10,5",  "--start=e5,1", "--start=1e,2",
                                  "--start=1e2e2,1", "--goal=inf,1", "--goal=1,nan",
                                  "--goal=1,-",      "--goal=1, 2"};
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-t 4 4 ") + c.option + " -o m.ps"), dir);
    EXPECT_EQ(r.status, 1) << c.option;
    EXPECT_EQ(r.out, c.out) << c.option;
    EXPECT_FALSE(FileExists(dir + "/m.ps")) << c.option;
  }
  for (const std::string& option : bad) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary({"-t", "4", "4", option, "-o", "m.ps"}, dir);
    EXPECT_EQ(r.status, 1) << option;
    std::string role = option.substr(2, option.find('=') - 2);
    EXPECT_EQ(r.out, "Option --" + role +
                         " takes bottom, top, left, right, bottom-left, bottom-right, top-left, "
                         "top-right or X,Y in drawing units, e.g. 100,200\n")
        << option;
    EXPECT_FALSE(FileExists(dir + "/m.ps")) << option;
  }
}

TEST(Ends, PointsTakeExponentsAsTheRectangleDoes) {
  // Each spelling of 100,720 makes the same maze, byte for byte.
  std::string dir = MakeScratchDir();
  std::string first;
  for (const char* start : {"100,720", "1e2,7.2e2", "+1E+2,720.0", "1000e-1,72E1"}) {
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 4 -t 9 12 --start=") + start), dir);
    ASSERT_EQ(r.status, 0) << start << Describe(r);
    if (first.empty()) first = r.out;
    EXPECT_EQ(r.out, first) << start;
  }
}
