// Puzzles through the built binary: the carving styles make perfect mazes
// over every cell, reproducibly; braiding removes the share of dead ends
// asked for; --stats counts what a person solving the maze would count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "testing/postscript_page.h"
#include "testing/run_binary.h"

namespace {

const char* const kStyles[] = {"sweep", "backtrack", "prim", "wilson"};

// The walls of a page make a perfect maze of its cells exactly when they
// join every vertex into one piece and are as many as the vertices: on a
// plane mesh whose outline is one cycle, walls = vertices holds for a tree
// of passages (Euler: V - E + F = 2, passages = cells - 1), and connected
// walls with one cycle beside the outline leave no cell cut off. Returns
// what is wrong, or nothing.
std::string PerfectMazeProblem(const Page& page) {
  size_t v = page.x.size();
  if (page.walls.size() != v)
    return std::to_string(page.walls.size()) + " walls for " + std::to_string(v) + " vertices";
  std::vector<size_t> up(v);
  std::iota(up.begin(), up.end(), 0);
  auto find = [&](size_t i) {
    while (up[i] != i) i = up[i] = up[up[i]];
    return i;
  };
  size_t pieces = v;
  for (const auto& w : page.walls) {
    size_t a = find(w.first), b = find(w.second);
    if (a != b) {
      up[a] = b;
      --pieces;
    }
  }
  if (pieces != 1) return "the walls fall into " + std::to_string(pieces) + " pieces";
  return "";
}

// The numbers of a --stats=json line by key.
std::map<std::string, double> JsonFields(const std::string& line) {
  std::map<std::string, double> fields;
  for (size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at)) {
    size_t end = line.find('"', at + 1);
    std::string key = line.substr(at + 1, end - at - 1);
    size_t colon = line.find(':', end);
    fields[key] = std::strtod(line.c_str() + colon + 1, nullptr);
    at = line.find_first_of(",}", colon);
  }
  return fields;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

std::map<std::string, double> StatsOf(const std::string& args) {
  RunResult r = RunTrimazeBinary(SplitArgs(args + " --stats=json -o maze.ps"), MakeScratchDir());
  EXPECT_EQ(r.status, 0) << args << ": " << Describe(r);
  return JsonFields(r.err);
}

}  // namespace

TEST(Carving, EveryStyleMakesAPerfectMazeOfAllCellsAgainForItsSeed) {
  const char* const shapes[] = {"-u 9 12", "-t 14 18", "-c 6 20", "-r 300", "-b 10 12"};
  for (const char* style : kStyles) {
    for (const char* shape : shapes) {
      for (int seed : {1, 77}) {
        std::string args =
            "-d " + std::to_string(seed) + " " + shape + " --carve=" + style + " -o m.ps";
        std::string dir = MakeScratchDir();
        RunResult first = RunTrimazeBinary(SplitArgs(args), dir);
        ASSERT_EQ(first.status, 0) << args << ": " << Describe(first);
        std::string bytes = ReadFile(dir + "/m.ps");
        Page page = ParsePage(bytes);
        ASSERT_TRUE(page.ok) << args << ": " << page.problem;
        EXPECT_EQ(PerfectMazeProblem(page), "") << args;
        EXPECT_EQ(page.ends.size(), 2u) << args;
        RunResult again = RunTrimazeBinary(SplitArgs(args), dir);
        EXPECT_EQ(ReadFile(dir + "/m.ps"), bytes) << args << " made another maze the second time";
      }
    }
  }
}

TEST(Carving, StylesDifferAndTheDefaultKeepsItsBytes) {
  std::map<std::string, std::string> pages;
  for (const char* style : kStyles) {
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 3 -t 10 12 --carve ") + style),
                                   MakeScratchDir());
    ASSERT_EQ(r.status, 0) << style << ": " << Describe(r);
    for (const auto& other : pages)
      EXPECT_NE(other.second, r.out) << style << " vs " << other.first;
    pages[style] = r.out;
  }
  // Also in the recipe of the formats that carry one: the default carving
  // and no braiding write what no option writes.
  for (const char* ext : {"ps", "pdf", "svg"}) {
    std::string dir = MakeScratchDir();
    std::string plain = std::string("plain.") + ext, chosen = std::string("chosen.") + ext;
    ASSERT_EQ(RunTrimazeBinary(SplitArgs("-d 3 -t 10 12 -o " + plain), dir).status, 0);
    ASSERT_EQ(RunTrimazeBinary(
                  SplitArgs("-d 3 --carve prim -t 10 12 --braid 0 --carve=sweep -o " + chosen), dir)
                  .status,
              0);
    EXPECT_EQ(ReadFile(dir + "/" + plain), ReadFile(dir + "/" + chosen)) << ext;
  }
  // Another style is in the recipe, so the recipe makes the maze again.
  std::string dir = MakeScratchDir();
  ASSERT_EQ(
      RunTrimazeBinary(SplitArgs("-d 3 -t 10 12 --carve wilson --braid 0.5 -o m.svg"), dir).status,
      0);
  EXPECT_NE(ReadFile(dir + "/m.svg").find("trimaze -d 3 -t 10 12 --carve wilson --braid 0.5"),
            std::string::npos);
}

TEST(Carving, BadValuesAreRefusedBeforeAnythingIsCreated) {
  const struct {
    const char* args;
    const char* out;
  } cases[] = {
      {"--carve=maze", "Option --carve takes sweep, backtrack, prim or wilson\n"},
      {"--carve Sweep", "Option --carve takes sweep, backtrack, prim or wilson\n"},
      {"--carve=", "Option --carve takes sweep, backtrack, prim or wilson\n"},
      {"--braid=1.5", "Option --braid takes a share of the dead ends from 0 to 1, e.g. 0.5\n"},
      {"--braid -0.5", "Option --braid takes a share of the dead ends from 0 to 1, e.g. 0.5\n"},
      {"--braid=half", "Option --braid takes a share of the dead ends from 0 to 1, e.g. 0.5\n"},
      {"--braid=1e-1", "Option --braid takes a share of the dead ends from 0 to 1, e.g. 0.5\n"},
      {"--stats=xml", "Option --stats takes no value or json\n"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-u 4 4 -o m.ps ") + c.args), dir);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_FALSE(FileExists(dir + "/m.ps")) << c.args;
  }
}

// Braiding works on the maze the same seed carves without it, so the dead
// ends before are those of the unbraided run.
TEST(Braiding, RemovesTheShareOfDeadEndsAsked) {
  for (const char* style : kStyles) {
    std::string base = std::string("-d 11 -t 20 24 --carve ") + style;
    double before = StatsOf(base)["dead_ends"];
    ASSERT_GT(before, 50) << style;
    for (double share : {0.0, 0.1, 0.5, 0.9}) {
      char text[16];
      std::snprintf(text, sizeof text, "%g", share);
      std::string args = base + " --braid " + text;
      auto after = StatsOf(args);
      double removed = before - after["dead_ends"];
      double asked = std::round(share * before);
      // One more when the last one opened into another dead end.
      EXPECT_GE(removed, asked) << args;
      EXPECT_LE(removed, asked + 1) << args;
    }
    // All: only the cells whose other edges are all on the outline stay.
    auto all = StatsOf(base + " --braid 1");
    EXPECT_LE(all["dead_ends"], 4) << style;
  }
}

TEST(Braiding, TheMazeGetsLoopsAndKeepsItsEnds) {
  std::string dir = MakeScratchDir();
  ASSERT_EQ(RunTrimazeBinary(SplitArgs("-d 2 -t 12 14 --braid 0.5 -o m.ps"), dir).status, 0);
  Page page = ParsePage(ReadFile(dir + "/m.ps"));
  ASSERT_TRUE(page.ok) << page.problem;
  EXPECT_LT(page.walls.size(), page.x.size());  // fewer walls than a perfect maze has
  EXPECT_EQ(page.ends.size(), 2u);
  EXPECT_GT(page.solution.size(), 0u);
}

// The maze of -d 1 -u 3 3, read from its page: a 3 x 3 grid of squares,
// each cut from top left to bottom right into a lower cell L and an upper
// cell U. Its interior walls are L01|U01, U01|L11, U10|L11 and U11|L12.
//
//   +----+----+----+      Dead ends: L00 (the start), L01, U01, L11 and
//   |U02/|U12/|U22/|      U22 (the goal): 5.
//   | / L02/ L12/ L22     The route: L00 U00 L10 U10 L20 U20 L21 U21 L22
//   +----+====+----+      U22: 10 of the 18 cells.
//   |U01#|U11/|U21/|      Decisions (a passage off the route, the goal
//   | # L01 / L11/ L21    aside): U00 (to L01), L21 (to U11), L22 (to
//   +----+====+----+      U12): 3.
//   |U00/|U10/|U20/|
//   | / L00/ L10/ L20
//   +----+----+----+
TEST(Stats, FiguresOfAMazeCountedByHand) {
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1 -u 3 3 --stats=json -o m.ps"), MakeScratchDir());
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(r.err,
            "{\"maze\": 1, \"seed\": 1, \"cells\": 18, \"dead_ends\": 5, \"solution_cells\": 10, "
            "\"decisions\": 3, \"solution_share\": 0.555556}\n");
  r = RunTrimazeBinary(SplitArgs("-d 1 -u 3 3 --stats -o m.ps"), MakeScratchDir());
  EXPECT_EQ(r.err,
            "Maze 1, seed 1: 18 cells, 5 dead ends, a solution of 10 cells (55.6% of all) with 3 "
            "decisions\n");
}

TEST(Stats, OneLinePerMazeOfABookInOrder) {
  for (const char* jobs : {"1", "4"}) {
    std::string args = std::string("-d 40 -r 60 --count 5 --jobs ") + jobs +
                       " --carve prim --stats=json -o book.pdf";
    RunResult r = RunTrimazeBinary(SplitArgs(args), MakeScratchDir());
    ASSERT_EQ(r.status, 0) << args << ": " << Describe(r);
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 5u) << r.err;
    for (int k = 1; k <= 5; ++k) {
      auto f = JsonFields(lines[k - 1]);
      EXPECT_EQ(f.size(), 7u) << lines[k - 1];
      EXPECT_EQ(f["maze"], k) << lines[k - 1];
      EXPECT_EQ(f["seed"], 39 + k) << lines[k - 1];
      EXPECT_NEAR(f["solution_share"], f["solution_cells"] / f["cells"], 1e-6);
      // Each line is the single run's line of the maze's seed.
      auto single = StatsOf("-d " + std::to_string(39 + k) + " -r 60 --carve prim");
      for (const char* key : {"cells", "dead_ends", "solution_cells", "decisions"})
        EXPECT_EQ(f[key], single[key]) << key << " of maze " << k;
    }
  }
}
