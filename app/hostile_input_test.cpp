// Hostile input and exhausted resources, through the built binary: files and
// command lines that nobody would write on purpose, and memory that runs out
// in each stage in turn. Every run must end with the program's own messages
// and exit status, never a crash, a hang or a failure reported as success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/run_binary.h"

#if defined(__SANITIZE_ADDRESS__)
#define TRIMAZE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRIMAZE_ASAN 1
#endif
#endif

namespace {

// A run that takes longer than this has hung.
constexpr int kDeadlineSeconds = 20;

struct Invocation {
  std::vector<std::string> args;
  std::string dir;
  long memory_bytes = 0;  // RLIMIT_AS of the child, 0 for none
  // glibc keeps up to 128 KiB of slack when it grows the heap; without it
  // each stage runs out exactly when its own allocations no longer fit.
  bool exact_heap = false;
};

struct Outcome {
  std::string out, err;
  int status = -1;    // exit status, -1 when killed by a signal
  int signal = 0;     // the signal that ended it
  bool hung = false;  // killed at the deadline
};

std::string Capture(int fd) {
  std::string text;
  char buffer[65536];
  lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

int CaptureFile() {
  char name[] = "/tmp/trimaze-hostile-XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  return fd;
}

// Like RunTrimazeBinary, with a deadline: the child is killed when it
// outlives kDeadlineSeconds.
Outcome RunGuarded(const Invocation& inv) {
  int out = CaptureFile();
  int err = CaptureFile();
  if (out < 0 || err < 0) {
    ADD_FAILURE() << "cannot make capture files";
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(inv.dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (inv.exact_heap)
      setenv("GLIBC_TUNABLES", "glibc.malloc.top_pad=0:glibc.malloc.mmap_threshold=131072", 1);
    if (inv.memory_bytes > 0) {
      rlimit rl{static_cast<rlim_t>(inv.memory_bytes), static_cast<rlim_t>(inv.memory_bytes)};
      setrlimit(RLIMIT_AS, &rl);
    }
    std::vector<std::string> words{"trimaze"};
    words.insert(words.end(), inv.args.begin(), inv.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execv(TRIMAZE_BINARY, argv.data());
    _exit(127);
  }
  Outcome result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      result.hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  result.out = Capture(out);
  result.err = Capture(err);
  return result;
}

// Splits a command line on spaces; '' stands for an empty argument.
std::vector<std::string> Args(const std::string& line) {
  std::vector<std::string> args = SplitArgs(line);
  for (std::string& a : args)
    if (a == "''") a.clear();
  return args;
}

Outcome RunGuarded(const std::string& args, const std::string& dir) {
  Invocation inv;
  inv.args = Args(args);
  inv.dir = dir;
  return RunGuarded(inv);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What is wrong with a page, or "" when it is a complete maze: every section
// in order, finite coordinates, every vertex index in range, one or two end
// cells.
std::string PageProblem(const std::string& page) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < page.size()) {
    size_t end = page.find('\n', start);
    if (end == std::string::npos) return "last line not ended";
    lines.push_back(page.substr(start, end - start));
    start = end + 1;
  }
  size_t i = 0;
  auto find = [&](const char* line) {
    while (i < lines.size() && lines[i] != line) ++i;
    return i++ < lines.size();
  };
  auto coordinates = [&](size_t* count) {
    *count = 0;
    for (; i < lines.size() && lines[i] != "] def"; ++i, ++*count) {
      char* end = nullptr;
      double v = std::strtod(lines[i].c_str(), &end);
      if (end == lines[i].c_str() || *end != '\0' || !std::isfinite(v)) return false;
    }
    return i++ < lines.size();
  };
  size_t xs = 0, ys = 0, ends = 0;
  if (!find("/x [") || !coordinates(&xs)) return "bad x array";
  if (!find("/y [") || !coordinates(&ys)) return "bad y array";
  if (xs != ys || xs < 3) return "vertex arrays differ or are too short";
  bool in_goal = false;
  for (; i < lines.size() && lines[i] != "showpage"; ++i) {
    const std::string& l = lines[i];
    if (l == "% Goal") in_goal = true;
    if (l.empty() || l[0] == '%' || l.find("set") != std::string::npos) continue;
    int v[3] = {0, 0, 0};
    char op[4] = "";
    bool fill = std::sscanf(l.c_str(), "%d %d %d %3s", &v[0], &v[1], &v[2], op) == 4 &&
                std::strcmp(op, "t") == 0;
    if (!fill) {
      v[2] = 0;
      if (std::sscanf(l.c_str(), "%d %d %3s", &v[0], &v[1], op) != 3 || std::strcmp(op, "e") != 0)
        return "bad line: " + l;
    }
    for (int x : v)
      if (x < 0 || static_cast<size_t>(x) >= xs) return "index out of range: " + l;
    ends += in_goal;
  }
  if (i + 1 != lines.size()) return "no showpage at the end";
  if (ends < 1 || ends > 2) return "not one or two end cells";
  return "";
}

bool HaveGhostscript() { return std::system("gs --version > /dev/null 2>&1") == 0; }

// Ghostscript's complaint about the pages (files in dir), or "" when they
// all render cleanly; one Ghostscript for all of them, since its start-up
// costs more than a page.
std::string GhostscriptProblem(const std::string& dir, const std::vector<std::string>& files) {
  std::string log = dir + "/gs.log";
  std::string command = "cd " + dir + " && gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=nullpage";
  for (const std::string& f : files) command += " " + f;
  command += " > " + log + " 2>&1";
  if (std::system(command.c_str()) == 0) return "";
  return ReadFile(log);
}

std::string Describe(const Outcome& r) {
  std::string text = "status " + std::to_string(r.status);
  if (r.signal != 0) text += ", killed by signal " + std::to_string(r.signal);
  if (r.hung) text += ", hung";
  text += "\nstderr:\n" + r.err.substr(0, 300) + "\nstdout:\n" + r.out.substr(0, 500);
  return text;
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
    Outcome r = RunGuarded(std::string("-d 1 ") + c.args, dir);
    if (r.hung || r.signal != 0) {
      ADD_FAILURE() << Describe(r);
      continue;
    }
    EXPECT_NE((c.expect == kOptionError ? r.out : r.err).find(c.says), std::string::npos)
        << Describe(r);
    switch (c.expect) {
      case kMaze: {
        EXPECT_EQ(r.status, 0) << Describe(r);
        std::string problem = PageProblem(r.out);
        EXPECT_EQ(problem, "") << Describe(r);
        if (problem.empty()) {
          rendered.push_back("page" + std::to_string(rendered.size()) + ".ps");
          WriteFile(pages + "/" + rendered.back(), r.out);
        }
        break;
      }
      case kNoMaze:
        EXPECT_EQ(r.status, 0) << Describe(r);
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
  Outcome r = RunGuarded("-d 1 -i points.txt -u 3 3", dir);
  EXPECT_EQ(r.err, "Can not open points.txt\nLoadGrid(\"points.txt\") failed\n");
  EXPECT_EQ(r.status, 0);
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
constexpr long kMiB = 1 << 20;

Outcome RunLimited(const std::string& args, const std::string& dir, long limit) {
  Invocation inv;
  inv.args = Args(args);
  inv.dir = dir;
  inv.memory_bytes = limit;
  inv.exact_heap = true;
  return RunGuarded(inv);
}

// The smallest limit, to 64 KiB, at which the program gets to print its help.
long StartLimit() {
  static long limit = 0;
  if (limit != 0) return limit;
  std::string dir = MakeScratchDir();
  auto starts = [&](long l) {
    Outcome r = RunLimited("-h", dir, l);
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
Stage Classify(const Outcome& r, const std::string& page, const std::string& reference,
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
    if (r.status != 0 || !page.empty())
      return broken("point sources out of memory: wrong status or output");
    return kPoints;
  }
  if (r.err == "Not enough memory\n") {
    if (r.status != 0 || !page.empty())
      return broken("triangulation out of memory: wrong status or output");
    return kTriangulation;
  }
  if (r.err == "Error creating maze\n") {
    if (r.status != 0 || !page.empty()) return broken("maze out of memory: wrong status or output");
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
    Outcome r = RunLimited(args_, dir_, limit);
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
  // The first source fills memory; the next one finds none either, and
  // neither does the triangulation. Each gets its own lines.
  struct {
    const char* args;
    std::string err;
  } cases[] = {
      {"-u 2000 2000 -u 3 3", out + "UniformGrid() failed\n" + out + "UniformGrid() failed\n"},
      {"-t 2000 2000 -u 3 3", out + "TriangleGrid() failed\n" + out + "UniformGrid() failed\n"},
      {"-b 2000 2000 -u 3 3", out + "BlobGrid() failed\n" + out + "UniformGrid() failed\n"},
      {"-c 2000 2000 -u 3 3", out + "CircularGrid() failed\n" + out + "UniformGrid() failed\n"},
      {"-s 2000 2000 -u 3 3", out + "SpiralGrid() failed\n" + out + "UniformGrid() failed\n"},
      {"-r 4000000 -u 3 3", out + "RandomGrid() failed\n" + out + "UniformGrid() failed\n"},
      // The reader reports nothing itself; the points it read stay.
      {"-u 3 3 -i points.txt", "LoadGrid(\"points.txt\") failed\n"},
  };
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/points.txt", spread);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = RunLimited(std::string("-d 1 ") + c.args, dir, start + 16 * kMiB);
    EXPECT_EQ(r.err, c.err + "Not enough memory\n") << Describe(r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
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
    Outcome r = RunGuarded(args, dir);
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
