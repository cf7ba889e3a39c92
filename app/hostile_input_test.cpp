// Hostile input and exhausted resources, through the built binary: files and
// command lines that nobody would write on purpose, and memory that runs out
// in each stage in turn. Every run must end with the program's own messages
// and exit status, never a crash, a hang or a failure reported as success.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "testing/postscript_page.h"
#include "testing/run_binary.h"
#include "testing/sanitizers.h"

namespace {

// A run that takes longer than this has hung.
constexpr double kDeadlineSeconds = 20;

// Splits a command line on spaces; '' stands for an empty argument.
std::vector<std::string> Args(const std::string& line) {
  std::vector<std::string> args = SplitArgs(line);
  for (std::string& a : args)
    if (a == "''") a.clear();
  return args;
}

// The binary with a deadline: a run that outlives it is killed.
RunResult RunGuarded(const std::string& args, const std::string& dir) {
  RunOptions options;
  options.deadline_seconds = kDeadlineSeconds;
  return RunTrimazeBinary(Args(args), dir, options);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What is wrong with a page, or "" when it is a complete maze: a page
// ParsePage reads whole, of three vertices or more, with one or two end
// cells.
std::string PageProblem(const std::string& text) {
  Page page = ParsePage(text);
  if (!page.ok) return page.problem;
  if (page.x.size() < 3) return "fewer than three vertices";
  if (page.ends.size() < 1 || page.ends.size() > 2) return "not one or two end cells";
  return "";
}

bool HaveGhostscript() { return std::system("gs --version > /dev/null 2>&1") == 0; }

// Ghostscript's complaint about the pages (files in dir), or "" when they
// all render cleanly; one Ghostscript for all of them, since its start-up
// costs more than a page.
std::string GhostscriptProblem(const std::string& dir, const std::vector<std::string>& files) {
  std::vector<std::string> args = {"gs",        "-q",      "-dSAFER",
                                   "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage"};
  args.insert(args.end(), files.begin(), files.end());
  RunResult r = RunProgram("/usr/bin/env", args, dir);
  return r.status == 0 ? "" : Describe(r);
}

// Text made of n pseudo-random bytes, the same on every machine.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

std::string Grid(int columns, int rows, double x0, double y0, double step) {
  std::string text;
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j)
      text += std::to_string(x0 + i * step) + " " + std::to_string(y0 + j * step) + "\n";
  return text;
}

}  // namespace

// Degenerate geometry and strange numbers. "maze" cases must print a complete
// page that Ghostscript renders; "no maze" cases must print nothing and end
// with the maze stage's refusal; option errors go to stdout with status 1.
TEST(HostileInput, DegenerateGeometryEndsInMessagesOrAMaze) {
  enum Expect { kMaze, kNoMaze, kOptionError };
  std::string collinear;
  for (int i = 0; i < 60; ++i)
    collinear += std::to_string(80 + 7 * i) + " " + std::to_string(90 + 9 * i) + "\n";
  struct {
    const char* name;
    const char* args;  // "points.txt" is the file below, when there is one
    std::string file;
    Expect expect;
    const char* says;  // text stderr must contain (stdout for option errors), or ""
  } cases[] = {
      {"collinear points", "-i points.txt", collinear, kNoMaze, ""},
      {"collinear points on a grid", "-i points.txt -u 3 3", collinear, kMaze, ""},
      {"all duplicates", "-i points.txt", Repeat("300 400\n", 500), kNoMaze,
       "nodes = 0, need at least 3\n"},
      {"duplicates of a grid", "-u 5 5 -u 5 5 -u 5 5", "", kMaze, ""},
      {"points closer than sqrt(10)", "-i points.txt", Grid(40, 40, 200, 300, 1.5), kMaze, ""},
      {"twins 1 apart", "-i points.txt", Grid(6, 6, 100, 100, 80) + Grid(6, 6, 101, 101, 80), kMaze,
       ""},
      {"points far outside the rectangle", "-i points.txt -u 4 4",
       "-100000 -100000 100000 100000 -100000 100000 100000 -100000", kMaze, ""},
      {"coordinates of 1e15", "-i points.txt",
       "1e15 1e15 -1e15 -1e15 1e15 -1e15 -1e15 1e15 0 0 3e14 -2e14", kMaze, ""},
      {"rectangle of 1e15", "-x 1e15 -y 1e15 -u 5 5", "", kMaze, ""},
      {"coordinates of 1e300", "-i points.txt",
       "1e300 1e300 -1e300 -1e300 1e300 -1e300 -1e300 1e300 0 0", kNoMaze,
       "No enclosing triangle for (0, 0)\n"},
      {"rectangle whose width overflows", "-x -1e308 1e308 -u 3 3", "", kNoMaze,
       "No enclosing triangle for (inf, 720)\n"},
      {"coordinates of 1e-300", "-i points.txt", "1e-300 1e-300 2e-300 0 0 1e-300 -1e-300 5e-301",
       kNoMaze, "nodes = 0, need at least 3\n"},
      {"tiny coordinates beside a grid", "-i points.txt -u 3 3", "1e-300 1e-300 -1e-310 1e-320",
       kMaze, ""},
      {"rings with many divisions", "-c 3 1000", "", kMaze, ""},
      {"a spiral with many spokes", "-s 1000 3", "", kMaze, ""},
      {"many rings of three", "-c 300 3", "", kNoMaze, "Can not insert point"},
      {"a spiral of many steps", "-s 3 300", "", kMaze, ""},
      {"rectangle narrower than the margin", "-x 100 110 -u 5 5", "", kMaze, ""},
      {"rectangle flatter than the margin", "-y 300 301 -t 5 5", "", kNoMaze, ""},
      {"rectangle of one point", "-x 100 100 -y 100 100 -u 3 3", "", kNoMaze,
       "nodes = 0, need at least 3\n"},
      // Regression: a range inverted by twice the margin leaves the outer
      // rectangle without area, which crashed the fast triangulation.
      {"outer rectangle of zero height", "-y 400 368 -u 3 3", "", kNoMaze,
       "No enclosing triangle for (540, 368)\n"},
      {"outer rectangle of zero width", "-x 300 268", "", kNoMaze, "nodes = 0, need at least 3\n"},
      {"inverted x range", "-x 300 100 -u 5 5", "", kMaze,
       "No enclosing triangle for (100, 720)\n"},
      {"inverted y range", "-y 700 100 -t 4 4", "", kMaze, ""},
      {"inverted rectangle", "-x 540 72 -y 720 72 -r 100", "", kMaze, ""},
      {"inverted blob", "-x 540 72 -b 5 5", "", kMaze, ""},
      {"binary point file", "-i points.txt", RandomBytes(65536, 1), kMaze, ""},
      {"binary point file beside a grid", "-i points.txt -u 6 6", RandomBytes(4096, 2), kMaze, ""},
      {"NUL bytes between numbers", "-i points.txt",
       Repeat(std::string("150\0\0", 5), 50) + Grid(4, 4, 100, 100, 100), kMaze, ""},
      {"a megabyte of digits", "-i points.txt -u 3 3", std::string(1 << 20, '7'), kNoMaze,
       "No enclosing triangle for (7.77778e+254, 7.77778e+254)\n"},
      {"1e999 in a point file", "-i points.txt -u 3 3", "1e999 5 100 100", kMaze,
       "Skipping point (1e999, 5) of points.txt: not a finite number\n"},
      {"only infinite pairs", "-i points.txt", "1e999 1e999 -1e999 5 5 -1e999", kNoMaze,
       "Skipping point (-1e999, 5) of points.txt: not a finite number\n"},
      {"a folder as point file", "-i . -u 3 3", "", kMaze,
       "Can not read .\nLoadGrid(\".\") failed\n"},
      {"an empty file name", "-i '' -u 3 3", "", kMaze, "Can not open \nLoadGrid(\"\") failed\n"},
      {"the null device as point file", "-i /dev/null -u 3 3", "", kMaze, ""},
      {"counts at the int limit", "-u -2147483648 2147483647 -r -1 -c 2147483648 3 -u 3 3", "",
       kMaze, "Parameter out of range\nUniformGrid() failed\n"},
      {"an infinite lower y", "-y -inf 100 -u 3 3", "", kOptionError,
       "The y range must be finite numbers\n"},
      {"an undefined upper x", "-x 100 NaN -u 3 3", "", kOptionError,
       "The x range must be finite numbers\n"},
      {"infinity spelled out", "-x infinity -u 3 3", "", kOptionError,
       "The x range must be finite numbers\n"},
      {"an overflowing y", "-y 1e999 5 -u 3 3", "", kOptionError,
       "The y range must be finite numbers\n"},
  };
  std::string pages = MakeScratchDir();
  std::vector<std::string> rendered;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeScratchDir();
    if (!c.file.empty()) WriteFile(dir + "/points.txt", c.file);
    RunResult r = RunGuarded(std::string("-d 1 ") + c.args, dir);
    if (r.hung || r.signal != 0) {
      ADD_FAILURE() << Describe(r);
      continue;
    }
    EXPECT_NE((c.expect == kOptionError ? r.out : r.err).find(c.says), std::string::npos)
        << Describe(r);
    switch (c.expect) {
      case kMaze: {
        // A point source that failed makes the status 1, warnings do not.
        EXPECT_EQ(r.status, r.err.find(") failed\n") != std::string::npos ? 1 : 0) << Describe(r);
        std::string problem = PageProblem(r.out);
        EXPECT_EQ(problem, "") << Describe(r);
        if (problem.empty()) {
          rendered.push_back("page" + std::to_string(rendered.size()) + ".ps");
          WriteFile(pages + "/" + rendered.back(), r.out);
        }
        break;
      }
      case kNoMaze:
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(EndsWith(r.err, "Error creating maze\n")) << Describe(r);
        break;
      case kOptionError:
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_EQ(r.err, "") << Describe(r);
        break;
    }
  }
  if (!HaveGhostscript()) return;
  if (GhostscriptProblem(pages, rendered).empty()) return;
  for (size_t i = 0; i < rendered.size(); ++i)  // name the page that fails
    EXPECT_EQ(GhostscriptProblem(pages, {rendered[i]}), "") << rendered[i];
}

TEST(HostileInput, UnreadablePointFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/points.txt", "100 100 200 200 300 100");
  ASSERT_EQ(chmod((dir + "/points.txt").c_str(), 0), 0);
  RunResult r = RunGuarded("-d 1 -i points.txt -u 3 3", dir);
  EXPECT_EQ(r.err, "Can not open points.txt\nLoadGrid(\"points.txt\") failed\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(PageProblem(r.out), "");
}

// Memory exhaustion, forced with an address-space limit on the child. The
// limits are found by bisection, since the room the loader leaves differs
// between machines: first the smallest limit at which the program starts at
// all, then, for one command line that goes through every stage, the
// smallest limit that lets each stage through. At that limit the next stage
// must be the one that runs out, with its own message and status.
namespace {

enum Stage { kLoader, kOptions, kPoints, kTriangulation, kMaze, kOutput, kDone, kBroken };

const char* StageName(int s) {
  static const char* names[] = {"loader", "options", "point sources", "triangulation",
                                "maze",   "output",  "done",          "broken"};
  return names[s];
}

bool AddressLimitsWork() {
#ifdef TRIMAZE_ASAN
  return false;  // AddressSanitizer reserves terabytes of shadow memory
#else
  return true;
#endif
}

constexpr long kPage = 4096;

RunResult RunLimited(const std::string& args, const std::string& dir, long limit) {
  RunOptions options;
  options.deadline_seconds = kDeadlineSeconds;
  options.memory_bytes = limit;
  // glibc keeps up to 128 KiB of slack when it grows the heap; without it
  // each stage runs out exactly when its own allocations no longer fit.
  options.environment = {
      "GLIBC_TUNABLES=glibc.malloc.top_pad=0:glibc.malloc.mmap_threshold=131072"};
  return RunTrimazeBinary(Args(args), dir, options);
}

// The smallest limit, to 64 KiB, at which the program gets to print its help.
long StartLimit() {
  static long limit = 0;
  if (limit != 0) return limit;
  std::string dir = MakeScratchDir();
  auto starts = [&](long l) {
    RunResult r = RunLimited("-h", dir, l);
    return r.status == 1 && r.out.compare(0, 11, "trimaze 1.0") == 0;
  };
  long lo = kMiB, hi = 1024 * kMiB;
  if (!starts(hi)) return limit = -1;
  while (hi - lo > 64 * 1024) {
    long mid = lo + (hi - lo) / 2;
    (starts(mid) ? hi : lo) = mid;
  }
  return limit = hi;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The lines a point source prints when memory runs out (fopen needs memory
// too, so the reader may fail to open its file).
bool IsSourceFailure(const std::string& line) {
  return line == "Out of memory" || line.compare(0, 12, "Can not open") == 0 ||
         (EndsWith(line, "Grid() failed") && line.find(' ') == line.size() - 7) ||
         (line.compare(0, 10, "LoadGrid(\"") == 0 && EndsWith(line, "\") failed"));
}

// Which stage ran out of memory, judged by everything the run left; kBroken
// (with the reason) when the run did not end the way that stage promises.
Stage Classify(const RunResult& r, const std::string& page, const std::string& reference,
               std::string* why) {
  auto broken = [&](const std::string& what) {
    *why = what + "\n" + Describe(r);
    return kBroken;
  };
  if (r.hung || r.signal != 0) return broken("crashed or hung");
  if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos)
    return kLoader;
  if (r.out == "Can not create maze.ps\n") {  // no memory for the stream
    if (r.status != 1 || !r.err.empty())
      return broken("an output file not created: wrong status or messages");
    return kOptions;
  }
  std::vector<std::string> lines = Lines(r.err);
  bool sources = false;
  for (const std::string& l : lines) sources |= EndsWith(l, ") failed");
  if (sources) {
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      if (!IsSourceFailure(lines[i])) return broken("unexpected line after a point source ran out");
    // Memory is still full when the triangulation starts.
    if (lines.back() != "Not enough memory") return broken("the triangulation did not run out too");
    if (r.status != 1 || !page.empty())
      return broken("point sources out of memory: wrong status or output");
    return kPoints;
  }
  if (r.err == "Not enough memory\n") {
    if (r.status != 1 || !page.empty())
      return broken("triangulation out of memory: wrong status or output");
    return kTriangulation;
  }
  if (r.err == "Error creating maze\n") {
    if (r.status != 1 || !page.empty()) return broken("maze out of memory: wrong status or output");
    return kMaze;
  }
  if (r.err == "Out of memory\n" || r.err == "Error writing maze.ps\n") {
    if (r.status != 1) return broken("a failed output reported with status 0");
    if (EndsWith(page, "showpage\n")) return broken("a complete page although writing failed");
    return kOutput;
  }
  if (r.status == 0 && r.err.empty() && page == reference) return kDone;
  return broken("not a way any stage ends");
}

class Ladder {
 public:
  Ladder(std::string args, std::string dir, std::string reference)
      : args_(std::move(args)), dir_(std::move(dir)), reference_(std::move(reference)) {}

  Stage At(long limit) {
    auto known = seen_.find(limit);
    if (known != seen_.end()) return known->second;
    std::string page_path = dir_ + "/maze.ps";
    unlink(page_path.c_str());
    RunResult r = RunLimited(args_, dir_, limit);
    std::string why;
    Stage s = Classify(r, ReadFile(page_path), reference_, &why);
    if (s == kBroken) problems_ += "at " + std::to_string(limit) + " bytes: " + why + "\n";
    return seen_[limit] = s;
  }

  // The smallest limit, to a page, at which the run gets past stage s.
  long FirstPast(Stage s) {
    long lo = 0, hi = 0;
    for (const auto& [limit, stage] : seen_) {
      if (stage <= s) lo = limit;
      if (stage > s && hi == 0) hi = limit;
    }
    while (hi - lo > kPage) {
      long mid = (lo + (hi - lo) / 2) / kPage * kPage;
      (At(mid) > s ? hi : lo) = mid;
    }
    return hi;
  }

  // "" when the stages run out in order as the limit grows.
  std::string Problems() const {
    std::string text = problems_;
    int last = kLoader;
    for (const auto& [limit, stage] : seen_) {
      if (stage == kBroken) continue;
      if (stage < last)
        text += "at " + std::to_string(limit) + " bytes the " + StageName(stage) +
                " runs out, after the " + StageName(last) + " did at a lower limit\n";
      last = stage;
    }
    return text;
  }

 private:
  std::string args_, dir_, reference_;
  std::map<long, Stage> seen_;
  std::string problems_;
};

}  // namespace

TEST(ExhaustedMemory, PointSourcesReportItAndTheRunGoesOn) {
  if (!AddressLimitsWork())
    GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
  long start = StartLimit();
  ASSERT_GT(start, 0);
  std::string spread;  // 400000 distinct points: 19 MB of points from 3 MB of text
  for (int i = 0; i < 400000; ++i)
    spread += std::to_string(4 * (i % 1000)) + " " + std::to_string(4 * (i / 1000)) + "\n";
  const std::string out = "Out of memory\n";
  // A count whose points cannot fit fails before its first point, so the
  // next source and the rest of the run still find memory: the page is
  // written, with status 1. The reader cannot know its count up front: it
  // fills memory, and the triangulation finds none left.
  struct {
    const char* args;
    std::string err;
    bool page;
  } cases[] = {
      {"-u 2000 2000 -u 3 3", out + "UniformGrid() failed\n", true},
      {"-t 2000 2000 -u 3 3", out + "TriangleGrid() failed\n", true},
      {"-b 2000 2000 -u 3 3", out + "BlobGrid() failed\n", true},
      {"-c 2000 2000 -u 3 3", out + "CircularGrid() failed\n", true},
      {"-s 2000 2000 -u 3 3", out + "SpiralGrid() failed\n", true},
      {"-r 4000000 -u 3 3", out + "RandomGrid() failed\n", true},
      {"-u 3 3 -i points.txt", "LoadGrid(\"points.txt\") failed\nNot enough memory\n", false},
  };
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/points.txt", spread);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = RunLimited(std::string("-d 1 ") + c.args, dir, start + 16 * kMiB);
    EXPECT_EQ(r.err, c.err) << Describe(r);
    EXPECT_EQ(r.status, 1);
    if (c.page) {
      EXPECT_EQ(PageProblem(r.out), "");
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
}

// One command line through every stage: a 38 x 38 grid, and 100000 copies
// of one point (5 MB of points that the triangulation drops at once) so that
// the mesh's own stages need memory beyond what the loader leaves free.
// The fast triangulation frees more than the maze and the output need (its
// mesh and indexes are as large as the tree it hands over), so once it has
// enough memory, the run completes; maze/maze_test runs the maze out of
// memory at every allocation in turn.
struct StagedRun {
  std::string dir = MakeScratchDir();
  std::string args = "-d 1 -u 38 38 -i ballast.txt -o maze.ps";
  std::string reference;  // the page without a limit

  StagedRun() {
    WriteFile(dir + "/ballast.txt", Repeat("306 396\n", 100000));
    RunResult r = RunGuarded(args, dir);
    EXPECT_EQ(r.status, 0) << Describe(r);
    reference = ReadFile(dir + "/maze.ps");
  }
};

TEST(ExhaustedMemory, EveryStageInTurnIsTheFirstToRunOut) {
  if (!AddressLimitsWork())
    GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
  long start = StartLimit();
  ASSERT_GT(start, 0);
  StagedRun run;
  ASSERT_EQ(PageProblem(run.reference), "");
  Ladder ladder(run.args, run.dir, run.reference);
  Stage first = ladder.At(start);
  ASSERT_TRUE(first == kOptions || first == kPoints) << StageName(first) << "\n"
                                                     << ladder.Problems();
  ASSERT_EQ(ladder.At(start + 64 * kMiB), kDone) << ladder.Problems();
  for (Stage s : {kOptions, kPoints, kTriangulation}) {
    if (s < first) continue;
    Stage next = s == kTriangulation ? kDone : static_cast<Stage>(s + 1);
    long limit = ladder.FirstPast(s);
    EXPECT_EQ(ladder.At(limit), next)
        << "with just enough memory for the " << StageName(s) << " stage (" << limit
        << " bytes), the " << StageName(next) << " stage should follow";
  }
  EXPECT_EQ(ladder.Problems(), "");
}

// Regression: once the triangulation had run out, freeing a half-built mesh
// whose tree is a long spine needed a stack as deep as the tree, could not
// get it, and the run ended in "Out of memory" with status 1.
TEST(ExhaustedMemory, FreeingTheMeshAfterTheTriangulationRanOutNeedsNoMemory) {
  if (!AddressLimitsWork())
    GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
  long start = StartLimit();
  ASSERT_GT(start, 0);
  StagedRun run;
  Ladder ladder(run.args, run.dir, run.reference);
  ladder.At(start);
  ladder.At(start + 64 * kMiB);
  long low = ladder.FirstPast(kPoints);
  long high = ladder.FirstPast(kTriangulation);
  for (long limit : {(3 * low + high) / 4, (low + high) / 2, (low + 3 * high) / 4})
    EXPECT_EQ(ladder.At(limit / kPage * kPage), kTriangulation) << limit;
  EXPECT_EQ(ladder.Problems(), "");
}
