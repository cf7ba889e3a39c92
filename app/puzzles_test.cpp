// Puzzles through the built binary: the carving styles make perfect mazes
// over every cell, reproducibly; braiding removes the share of dead ends
// asked for; --stats counts what a person solving the maze would count.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "testing/image.h"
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

// A strip 60,000 cells long and 4 high, of square cells split in two: the
// cells are well shaped, the strip is what makes the walks slow, and the
// message says so. It gives up after its step bound (some seconds).
TEST(Carving, UniformCarvingOnALongStripGivesUpNamingTheStrip) {
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/old.ps", "kept\n");
  RunResult r = RunTrimazeBinary(
      SplitArgs("-d 1 -x 0 200000 -y 0 20 -u 20000 3 --carve=wilson -o old.ps"), dir);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_EQ(r.err,
            "The uniform carving gave up: its random walks take too long on a strip of cells this "
            "long and narrow\n"
            "Error creating maze\n");
  EXPECT_EQ(ReadFile(dir + "/old.ps"), "kept\n");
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
  // Random points in a rectangle where none of these seeds drops one (a
  // dropped point would add its warning's line).
  const std::string points = "-r 60 -x 0 1000 -y 0 1000";
  for (const char* jobs : {"1", "4"}) {
    std::string args =
        "-d 40 " + points + " --count 5 --jobs " + jobs + " --carve prim --stats=json -o book.pdf";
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
      auto single = StatsOf("-d " + std::to_string(39 + k) + " " + points + " --carve prim");
      for (const char* key : {"cells", "dead_ends", "solution_cells", "decisions"})
        EXPECT_EQ(f[key], single[key]) << key << " of maze " << k;
    }
  }
}

// With --stats=json every line of standard error is a JSON object: the
// statistics, and each warning and failure of the run, of a maze (with its
// number and seed) or of a book's file (without). python3's json module
// reads every line back.
TEST(Stats, WarningsAndFailuresAreJsonObjectsToo) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/points.txt", "100 100\n1e999 5\n300 200\n");
  const struct {
    const char* args;
    int status;
    const char* lines;  // maze seed kind text, a line each; - for none
  } cases[] = {
      // A skipped point and a fill too dense for its rectangle: warnings.
      {"-d 7 -i points.txt -u 4 4 --count 2", 0,
       "1 7 warning Skipping point (1e999, 5) of points.txt: not a finite number\n"
       "1 7 stats\n"
       "2 8 warning Skipping point (1e999, 5) of points.txt: not a finite number\n"
       "2 8 stats\n"},
      {"-d 1 -x 0 100 -y 0 100 --fill 5000", 0,
       "1 1 warning Fill: 5000 points would come closer than 4 units; making about 375\n"
       "1 1 stats\n"},
      // Points too dense for the rectangle, dropped by the triangulation.
      {"-d 1 -x 0 40 -y 0 40 -u 20 20 --count 2", 0,
       "1 1 warning Dropped 320 of 441 points that lay within 3.16 units of another; use a "
       "larger rectangle with -x and -y, fewer points, or --cells\n"
       "1 1 stats\n"
       "2 2 warning Dropped 320 of 441 points that lay within 3.16 units of another; use a "
       "larger rectangle with -x and -y, fewer points, or --cells\n"
       "2 2 stats\n"},
      // A point source that fails, its maze made of the others; a maze not
      // made; names that JSON must escape.
      {"-d 2 -u 4 4 -i we\"ird\\.txt", 1,
       "1 2 error Can not open we\"ird\\.txt\n"
       "1 2 error LoadGrid(\"we\"ird\\.txt\") failed\n"
       "1 2 stats\n"},
      {"-d 2 -u 4 4 -i bad\xff.txt", 1,
       "1 2 error Can not open bad\xef\xbf\xbd.txt\n"
       "1 2 error LoadGrid(\"bad\xef\xbf\xbd.txt\") failed\n"
       "1 2 stats\n"},
      {"-d 1 -u 2 3", 1,
       "1 1 error Parameter out of range\n1 1 error UniformGrid() failed\n"
       "1 1 error nodes = 0, need at least 3\n1 1 error Error creating maze\n"},
      // A write that fails: of the one maze, or of a book's file.
      {"-d 1 -u 5 5 -o /dev/full", 1, "1 1 stats\n1 1 error Error writing /dev/full\n"},
      {"-d 1 -u 5 5 --count 2 -o /dev/full", 1,
       "1 1 stats\n2 2 stats\n- - error Error writing /dev/full\n"},
  };
  const char kRead[] =
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    o = json.loads(line)\n"
      "    kind = next((k for k in ('warning', 'error') if k in o), 'stats')\n"
      "    print(o.get('maze', '-'), o.get('seed', '-'), kind, o.get(kind, '')) if kind != "
      "'stats' else print(o['maze'], o['seed'], kind)\n";
  WriteFile(dir + "/read.py", kRead);
  for (const auto& c : cases) {
    RunOptions options;
    options.redirect = "2>stats.jsonl";
    RunResult r = RunTrimazeBinary(SplitArgs(std::string(c.args) + " --stats=json"), dir, options);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << Describe(r);
    RunOptions utf8;
    utf8.environment = {"PYTHONIOENCODING=utf-8"};
    RunResult read = RunProgram("/bin/sh", {"-c", "python3 read.py stats.jsonl"}, dir, utf8);
    EXPECT_EQ(read.status, 0) << c.args << ": " << read.err << ReadFile(dir + "/stats.jsonl");
    EXPECT_EQ(read.out, c.lines) << c.args;
  }
}

namespace {

// The pages of a file in order: PDF content streams, or the bodies of a
// PostScript document of pages (a single page: all but its first line and
// bounding box, as a document holds it).
std::vector<std::string> PagesOf(const std::string& bytes, const std::string& ext) {
  if (ext == "pdf") return Between(bytes, "stream\n", "\nendstream");
  if (bytes.rfind("%!PS-Adobe-3.0\n", 0) == 0) return Between(bytes, "\nsave\n", "restore\n%%");
  std::string page = bytes.substr(bytes.find('\n') + 1);
  if (page.rfind("%%BoundingBox:", 0) == 0) page.erase(0, page.find('\n') + 1);
  return {page};
}

// The share of a rendered page's pixels in the solution's shade.
double ShadedShare(const Image& image) {
  std::vector<long> inks = CountInks(image);
  return static_cast<double>(inks[static_cast<int>(Ink::kSolution)]) /
         static_cast<double>(image.pixels.size());
}

}  // namespace

// The file of --answers=after holds the pages that the maze file and the
// answer file of --answers=separate hold, mazes first, in maze order.
TEST(Answers, AfterTheMazesInTheSameFile) {
  for (const char* ext : {"ps", "pdf"}) {
    for (const char* more : {"", "--count 3", "--count 3 --label --page a4 --jobs 2"}) {
      std::string dir = MakeScratchDir();
      std::string base = std::string("-d 21 -t 9 11 ") + more;
      std::string e = ext;
      ASSERT_EQ(RunTrimazeBinary(SplitArgs(base + " -o m." + e + " s." + e), dir).status, 0);
      RunResult r = RunTrimazeBinary(SplitArgs(base + " --answers=after -o both." + e), dir);
      ASSERT_EQ(r.status, 0) << base << ": " << Describe(r);
      std::vector<std::string> want = PagesOf(ReadFile(dir + "/m." + e), e);
      for (const std::string& page : PagesOf(ReadFile(dir + "/s." + e), e)) want.push_back(page);
      ASSERT_GE(want.size(), 2u) << base;
      std::vector<std::string> got = PagesOf(ReadFile(dir + "/both." + e), e);
      EXPECT_TRUE(got == want) << base << " ." << e << ": " << got.size() << " pages for "
                               << want.size();
    }
  }
}

TEST(Answers, ReadersFindTheMazesThenTheAnswersAndTheirBookmarks) {
  if (!HaveTool("gs") || !HaveTool("qpdf") || !HaveTool("pdftoppm"))
    GTEST_SKIP() << "gs, qpdf or poppler missing";
  std::string dir = MakeScratchDir();
  ASSERT_EQ(
      RunTrimazeBinary(SplitArgs("-d 7 -t 8 9 --count 7 --answers after -o b.pdf"), dir).status, 0);
  ASSERT_EQ(
      RunTrimazeBinary(SplitArgs("-d 7 -t 8 9 --count 7 --answers after -o b.ps"), dir).status, 0);
  RunResult check = RunProgram("/usr/bin/env", {"qpdf", "--check", "b.pdf"}, dir);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  RunResult outline =
      RunProgram("/usr/bin/env", {"qpdf", "--json", "--json-key=outlines", "b.pdf"}, dir);
  std::vector<std::string> titles = Between(outline.out, "\"title\": \"", "\"");
  std::vector<std::string> want;
  for (const char* kind : {"Maze ", "Answer "})
    for (int k = 1; k <= 7; ++k) want.push_back(kind + std::to_string(k));
  EXPECT_TRUE(titles == want) << outline.out;
  // Each bookmark leads to its page: "Answer 7" to the last.
  std::vector<std::string> pages = Between(outline.out, "\"destpageposfrom1\": ", ",");
  ASSERT_EQ(pages.size(), 14u) << outline.out;
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], std::to_string(i + 1)) << titles[i];
  // Mazes are clean, answers shaded, as poppler and Ghostscript draw them.
  for (int page : {1, 7, 8, 14}) {
    std::string n = std::to_string(page);
    RunProgram("/usr/bin/env", {"pdftoppm", "-r", "20", "-f", n, "-l", n, "b.pdf", "p" + n}, dir);
    RunProgram("/usr/bin/env",
               {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r20", "-dFirstPage=" + n,
                "-dLastPage=" + n, "-sOutputFile=g" + n + ".ppm", "b.ps"},
               dir);
    std::string digits = n.size() < 2 ? "0" + n : n;
    for (const Image& image :
         {ReadPpm(dir + "/p" + n + "-" + digits + ".ppm"), ReadPpm(dir + "/g" + n + ".ppm")}) {
      ASSERT_GT(image.width, 0) << "page " << page;
      if (page <= 7)
        EXPECT_EQ(ShadedShare(image), 0) << "maze page " << page;
      else
        EXPECT_GT(ShadedShare(image), 0.001) << "answer page " << page;
    }
  }
  RunResult gs = RunProgram("/usr/bin/env",
                            {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", "b.ps"}, dir);
  EXPECT_EQ(Between(gs.err, "%%BoundingBox:", "\n").size(), 14u) << gs.err;
}

// A write that fails, of the maze pages or of the answers held aside until
// the end, leaves the file as it was, with status 1.
TEST(Answers, AFailedWriteLeavesTheFileAsItWas) {
  // The book's maze pages take some 16 kB in PDF and 64 kB in PostScript,
  // its answers a little more: the small limits stop the maze pages, the
  // larger ones the answers held aside.
  const struct {
    const char* ext;
    long limit;
  } cases[] = {{"pdf", 4000}, {"pdf", 20000}, {"ps", 4000}, {"ps", 68000}};
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    std::string name = std::string("book.") + c.ext;
    WriteFile(dir + "/" + name, "old\n");
    RunOptions options;
    options.file_bytes = c.limit;
    RunResult r = RunTrimazeBinary(SplitArgs("-d 2 -t 20 24 --count 6 --answers=after -o " + name),
                                   dir, options);
    EXPECT_EQ(r.status, 1) << name << " " << c.limit << ": " << Describe(r);
    EXPECT_NE(r.err, "") << name << " " << c.limit;
    EXPECT_TRUE(ReadFile(dir + "/" + name) == "old\n") << name << " " << c.limit;
  }
}

// The names in folder dir, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && std::string(e->d_name) != ".."))
      names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The files the process pid holds open that have no name any more.
std::vector<std::string> NamelessFilesOf(pid_t pid) {
  std::vector<std::string> files;
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (d == nullptr) return files;
  const std::string kDeleted = " (deleted)";
  while (dirent* e = readdir(d)) {
    char target[PATH_MAX];
    ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string path(target, n);
    // The test's own captures of the run's output have no name either.
    if (path.find("/trimaze-capture-") != std::string::npos) continue;
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
      files.push_back(path.substr(0, path.size() - kDeleted.size()));
  }
  closedir(d);
  return files;
}

// The answers after the mazes wait in a nameless temporary file while the
// mazes are written: beside the book, where the book's own temporary file
// is, or in $TMPDIR for a book on standard output; never in a /tmp that
// TMPDIR moved away from, which may be small.
TEST(Answers, HeldAsideBesideTheBookOrInTmpdir) {
  std::string dir = MakeScratchDir();
  std::string books = dir + "/books", held = dir + "/held", unused = dir + "/unused";
  for (const std::string& d : {books, held, unused}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  const std::string kBook = "-d 2 -t 30 36 --count 300 --jobs 2 --answers=after --format=pdf";
  const struct {
    std::string output, tmpdir, where;
  } cases[] = {
      {" -o book.pdf", unused, books},
      // On standard output.
      {"", held, held},
  };
  std::string made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    RunOptions options;
    options.environment = {"TMPDIR=" + c.tmpdir};
    // The file is seen while the book is made; a loaded machine may let a
    // book end unseen, and then it is made again (three tries at most).
    std::vector<std::string> nameless;
    RunResult r;
    for (int attempt = 0; attempt < 3 && nameless.empty(); ++attempt) {
      BackgroundRun run = StartTrimaze(SplitArgs(kBook + c.output), books, options);
      bool ended = false;
      while (nameless.empty() && !ended) {
        nameless = NamelessFilesOf(run.pid);
        if (nameless.empty()) ended = WaitRun(&run, 0.0002, &r);
      }
      if (!ended) r = FinishRun(&run);
    }
    EXPECT_EQ(r.status, 0) << Describe(r);
    ASSERT_EQ(nameless.size(), 1u) << ::testing::PrintToString(nameless);
    EXPECT_EQ(nameless[0].substr(0, c.where.size() + 2), c.where + "/.") << nameless[0];
    std::string book = c.output.empty() ? r.out : ReadFile(books + "/book.pdf");
    if (made.empty()) made = book;
    EXPECT_TRUE(book == made) << "the books differ";
    EXPECT_EQ(Names(books), std::vector<std::string>{"book.pdf"});
  }
  // A TMPDIR that takes no file fails the book on standard output in one
  // line, not by writing elsewhere.
  RunOptions options;
  options.environment = {"TMPDIR=" + dir + "/missing"};
  RunResult r =
      RunTrimazeBinary(SplitArgs("-d 2 -t 6 6 --count 2 --answers=after"), books, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "Can not hold the answer pages in a temporary file\n");
}

TEST(Answers, NoneWritesTheMazeAloneInEveryFormat) {
  for (const char* ext : {"ps", "pdf", "svg", "png"}) {
    for (const char* more : {"", "--count 2"}) {
      std::string dir = MakeScratchDir();
      std::string e = ext, base = std::string("-d 4 -t 9 11 --dpi 40 ") + more;
      ASSERT_EQ(RunTrimazeBinary(SplitArgs(base + " -o m." + e + " s." + e), dir).status, 0);
      ASSERT_EQ(RunTrimazeBinary(SplitArgs(base + " --answers none -o clean." + e), dir).status, 0);
      // A book in SVG or PNG: numbered files; else one.
      std::vector<std::string> suffixes{"." + e};
      if (*more != '\0' && (e == "svg" || e == "png")) suffixes = {"-1." + e, "-2." + e};
      for (const std::string& suffix : suffixes) {
        std::string clean = ReadFile(dir + "/clean" + suffix);
        EXPECT_FALSE(clean.empty()) << base << ": clean" << suffix;
        EXPECT_EQ(clean, ReadFile(dir + "/m" + suffix)) << base << ": clean" << suffix;
      }
    }
  }
}

// Two names for one regular file: the answer would replace the maze. Refused
// before anything is created or changed; devices take both pages in turn.
TEST(Answers, TheSameFileNamedTwiceIsRefused) {
  const char kRefusal[] =
      "The maze and its answer can not both go to %s; --answers=after puts both in one file\n";
  const struct {
    const char* setup;  // shell commands run first in the folder
    const char* outputs;
    const char* named;  // the name in the message
  } cases[] = {
      {"", "-o same.pdf same.pdf", "same.pdf"},
      {"", "-o same.ps ./same.ps", "./same.ps"},
      {"echo old > kept.ps", "-o kept.ps kept.ps", "kept.ps"},
      {"echo old > target.svg && ln -s target.svg link.svg", "-o target.svg link.svg", "link.svg"},
      {"echo old > a.ps && ln a.ps hard.ps", "-o hard.ps a.ps", "a.ps"},
      {"ln -s later.pdf dangling.pdf", "-o later.pdf dangling.pdf", "dangling.pdf"},
      {"mkdir sub", "-o sub/../x.ps x.ps", "x.ps"},
      {"", "-o m.svg m.svg --count 3", "m-1.svg"},
      {"", "-o first.ps other.ps -o same.ps same.ps", "same.ps"},
      {"", "-o a.ps same.ps -o same.ps", "same.ps"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunProgram("/bin/sh", {"-c", c.setup}, dir);
    RunResult before = RunProgram("/bin/sh", {"-c", "ls -l --time-style=+; cat *"}, dir);
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 -u 4 4 ") + c.outputs), dir);
    char message[200];
    std::snprintf(message, sizeof message, kRefusal, c.named);
    EXPECT_EQ(r.status, 1) << c.outputs;
    EXPECT_EQ(r.out, message) << c.outputs;
    EXPECT_EQ(r.err, "") << c.outputs;
    RunResult after = RunProgram("/bin/sh", {"-c", "ls -l --time-style=+; cat *"}, dir);
    EXPECT_EQ(after.out, before.out) << c.outputs << ": something was touched";
  }
  // Not the same file: a later -o replaces the first, and -g writes no page.
  for (const char* fine : {"-o a.ps b.ps -o a.ps", "-o a.ps a.ps -g"}) {
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 -u 4 4 ") + fine), MakeScratchDir(),
                                   {5, 0, 0, false, {"DISPLAY="}, ""});
    EXPECT_EQ(r.out.find("can not both go"), std::string::npos) << fine;
  }
  // Standard output twice: both pages, in turn, as before.
  RunResult r =
      RunTrimazeBinary(SplitArgs("-d 1 -u 4 4 -o /dev/stdout /dev/stdout"), MakeScratchDir());
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(Between(r.out, "%!PS-Adobe-2.0", "showpage\n").size(), 2u);
  RunResult file = RunTrimazeBinary(SplitArgs("-d 1 -u 4 4 -o /dev/stdout /dev/stdout"),
                                    MakeScratchDir(), {60, 0, 0, false, {}, "> both.ps"});
  EXPECT_EQ(file.status, 0) << Describe(file);
}

TEST(Answers, OptionsThatCannotGoTogetherAreRefused) {
  const struct {
    const char* args;
    const char* out;
  } cases[] = {
      {"--answers=after -o m.svg",
       "Option --answers=after needs PostScript or PDF, which hold several pages\n"},
      {"--answers=after -o m.png --count 2",
       "Option --answers=after needs PostScript or PDF, which hold several pages\n"},
      {"--answers=after --format svg",
       "Option --answers=after needs PostScript or PDF, which hold several pages\n"},
      {"--answers=after -o m.ps s.ps",
       "Option --answers=after writes one file: -o takes one name with it\n"},
      {"--answers=none -o m.png s.png",
       "Option --answers=none writes one file: -o takes one name with it\n"},
      {"--answers=both -o m.ps", "Option --answers takes separate, after or none\n"},
      {"--answers=after -o same.pdf same.pdf",
       "Option --answers=after writes one file: -o takes one name with it\n"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 -u 4 4 ") + c.args), dir);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(RunProgram("/bin/sh", {"-c", "ls"}, dir).out, "") << c.args << ": a file was made";
  }
  // To standard output, PostScript holds both pages.
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1 -u 4 4 --answers=after"), MakeScratchDir());
  EXPECT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(r.out.find("%%Pages: 2\n"), std::string::npos);
}

// Without -d each run draws its own seed, which its recipe names, so that
// the maze can be made again.
TEST(Seed, RunsSideBySideGetTheirOwnMazesAndTheRecipeMakesThemAgain) {
  std::string dir = MakeScratchDir();
  std::vector<BackgroundRun> runs;
  for (int k = 0; k < 4; ++k)
    runs.push_back(StartTrimaze(SplitArgs("-t 8 9 -o m" + std::to_string(k) + ".svg"), dir));
  std::vector<std::string> seeds;
  for (BackgroundRun& run : runs) ASSERT_EQ(FinishRun(&run).status, 0);
  for (int k = 0; k < 4; ++k) {
    std::string svg = ReadFile(dir + "/m" + std::to_string(k) + ".svg");
    std::vector<std::string> recipe = Between(svg, "trimaze -d ", " ");
    ASSERT_FALSE(recipe.empty()) << svg.substr(0, 400);
    for (const std::string& other : seeds) EXPECT_NE(recipe[0], other);
    seeds.push_back(recipe[0]);
    ASSERT_EQ(RunTrimazeBinary(SplitArgs("-d " + recipe[0] + " -t 8 9 -o again.svg"), dir).status,
              0);
    EXPECT_EQ(ReadFile(dir + "/again.svg"), svg) << "seed " << recipe[0];
  }
}
