// Limits checked before the work and the progress line, through the built
// binary: counts too large for the memory fail at once, counts beyond int
// saturate, and long runs on a terminal show one status line that is gone
// at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/postscript_page.h"
#include "testing/run_binary.h"
#include "testing/sanitizers.h"

namespace {

// Long enough to be killed if the count were taken at its word.
constexpr double kDeadline = 10;

// True for "1,234,567": digits in groups of three, the first of one to three.
bool IsGrouped(const std::string& n) {
  size_t first = n.size() % 4 == 0 ? 0 : n.size() % 4;
  if (first == 0 || n.size() < first) return false;
  for (size_t i = 0; i < n.size(); ++i) {
    bool comma = i >= first && (i - first) % 4 == 0;
    if (comma ? n[i] != ',' : (n[i] < '0' || n[i] > '9')) return false;
  }
  return true;
}

// True for "triangulating 412,000 of 1,000,000 points".
bool IsCountedLine(const std::string& line) {
  const std::string head = "triangulating ", tail = " of 1,000,000 points";
  if (line.size() <= head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  return IsGrouped(line.substr(head.size(), line.size() - head.size() - tail.size()));
}

}  // namespace

// Counts whose points cannot fit fail before their first point; the run
// goes on with the next source and ends with status 1.
TEST(Limits, HugeCountsFailAtOnce) {
  const std::string out = "Out of memory\n";
  struct {
    const char* args;
    std::string err;
    long memory;  // RLIMIT_AS, 0 for none: physical memory is the limit
  } cases[] = {
      {"-u 4 99999999999", out + "UniformGrid() failed\n", 0},
      {"-t 99999 99999", out + "TriangleGrid() failed\n", 0},
      {"-b 2147483647 5", out + "BlobGrid() failed\n", 0},
      {"-c 2147483647 2147483647", out + "CircularGrid() failed\n", 0},
      {"-s 3 99999999999", out + "SpiralGrid() failed\n", 0},
      {"-r 2000000000", out + "RandomGrid() failed\n", 0},
      {"-r 4294967299", out + "RandomGrid() failed\n", 0},  // saturates, never wraps to 3
      {"-r 20000000", out + "RandomGrid() failed\n", 256 * kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
#ifdef TRIMAZE_ASAN
    if (c.memory != 0) continue;  // AddressSanitizer needs terabytes of address space
#endif
    RunOptions options;
    options.deadline_seconds = kDeadline;
    options.memory_bytes = c.memory;
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 ") + c.args + " -u 3 3"),
                                   MakeScratchDir(), options);
    EXPECT_EQ(r.err, c.err) << Describe(r);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(ParsePage(r.out).ok) << Describe(r);
    std::printf("%-28s %.3f s\n", c.args, r.seconds);
  }
}

// Points that fit but cannot be triangulated in the memory left: refused at
// once, before minutes of work end in a kill.
TEST(Limits, TriangulationTooBigForTheMemoryFailsAtOnce) {
#ifdef TRIMAZE_ASAN
  GTEST_SKIP() << "AddressSanitizer needs terabytes of address space";
#endif
  RunOptions options;
  options.deadline_seconds = kDeadline;
  options.memory_bytes = 400 * kMiB;  // 4 million points take 192 MB
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1 -u 1999 1999"), MakeScratchDir(), options);
  EXPECT_EQ(r.err, "Not enough memory\n") << Describe(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  std::printf("4 million points under 400 MB: %.3f s\n", r.seconds);
}

// Seeds are read modulo 2^32, so every large seed still makes its own maze.
TEST(Limits, SeedsWrapAround) {
  std::string dir = MakeScratchDir();
  struct {
    const char* a;
    const char* b;
  } same[] = {{"-d 4294967296", "-d 0"}, {"-d -1", "-d 4294967295"}, {"-d 4294967303", "-d 7"}};
  for (const auto& c : same) {
    RunResult a = RunTrimazeBinary(SplitArgs(std::string(c.a) + " -r 50"), dir);
    RunResult b = RunTrimazeBinary(SplitArgs(std::string(c.b) + " -r 50"), dir);
    EXPECT_TRUE(ParsePage(a.out).ok) << c.a;
    EXPECT_EQ(a.out, b.out) << c.a << " and " << c.b;
  }
}

// The progress line: on a terminal only, not for short runs, rewritten at
// most ten times a second and erased at the end; the page is the same.
TEST(Progress, StatusLineOnATerminal) {
  // A million points in the default rectangle, most of them dropped for
  // crowding: the warning at the end of the triangulation gets a line of
  // its own, the progress line erased before it.
  const std::string million = "-d 1 -u 999 999 -o maze.ps";
  const std::string warning =
      "Dropped 915,226 of 1,000,000 points that lay within 3.16 units of another; use a larger "
      "rectangle with -x and -y, fewer points, or --cells\r\n";  // the terminal's newline
  std::string dir = MakeScratchDir();
  RunResult plain = RunTrimazeBinary(SplitArgs(million), dir);
  ASSERT_EQ(plain.status, 0);
  std::string page = ReadFile(dir + "/maze.ps");
  ASSERT_TRUE(ParsePage(page).ok);

  struct {
    std::string args;
    bool shows;
  } cases[] = {
      {million, true},
      {million + " --quiet", false},
      {"-d 1 -u 10 10 -o maze.ps", false},  // done before half a second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    RunOptions options;
    options.stderr_terminal = true;
    options.deadline_seconds = 120;
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir, options);
    ASSERT_EQ(r.status, 0) << Describe(r);
    const std::string clear = "\033[K";
    if (c.args.compare(0, million.size(), million) == 0) {
      EXPECT_EQ(ReadFile(dir + "/maze.ps"), page);
      size_t at = r.err.find(warning);
      ASSERT_NE(at, std::string::npos) << r.err;
      size_t from = at;
      if (at >= 1 + clear.size() &&
          r.err.compare(at - 1 - clear.size(), 1 + clear.size(), "\r" + clear) == 0)
        from = at - 1 - clear.size();
      else
        EXPECT_TRUE(at == 0 || r.err[at - 1] == '\n') << "glued: " << r.err.substr(0, at);
      // Last of all, its erasure is the one that ends the line.
      bool last = at + warning.size() == r.err.size();
      r.err.erase(from, at + warning.size() - from);
      if (last && from != at) r.err += "\r" + clear;
    }
    if (!c.shows) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    // Every drawing is "\r<line>\033[K"; the erasure "\r\033[K" ends it.
    std::vector<std::string> pieces;
    for (size_t at = 0; at < r.err.size();) {
      size_t next = r.err.find('\r', at + 1);
      if (next == std::string::npos) next = r.err.size();
      pieces.push_back(r.err.substr(at, next - at));
      at = next;
    }
    ASSERT_GE(pieces.size(), 2u) << r.err;
    EXPECT_EQ(pieces.back(), "\r" + clear);
    pieces.pop_back();
    int counts = 0;
    for (const std::string& p : pieces) {
      ASSERT_TRUE(p.size() > 1 + clear.size() && p[0] == '\r' &&
                  p.compare(p.size() - clear.size(), clear.size(), clear) == 0)
          << "not a drawing: " << p;
      std::string line = p.substr(1, p.size() - 1 - clear.size());
      counts += IsCountedLine(line);
      EXPECT_TRUE(IsCountedLine(line) || line == "adding points" || line == "making the maze" ||
                  line == "writing maze.ps")
          << line;
    }
    EXPECT_GT(counts, 0) << r.err;
    // Nothing in the first half second, then at most ten a second.
    EXPECT_LE(pieces.size(), (r.seconds - 0.5) * 10 + 1) << r.seconds << " s";
  }
}

// A book's messages start lines of their own: the progress line is erased
// before each, never continued by it.
TEST(Progress, BookMessagesAreNotGluedToTheLine) {
  std::string dir = MakeScratchDir();
  RunOptions options;
  options.stderr_terminal = true;
  options.deadline_seconds = 120;
  // Small mazes, of which some seeds make too few triangles, for a few
  // seconds (a tiny maze takes some ten microseconds).
  RunResult r = RunTrimazeBinary(
      SplitArgs("-d 100 -x 0 20 -y 0 20 -r 6 --count 200000 --jobs 2 -o /dev/null"), dir, options);
  ASSERT_GE(r.seconds, 1) << "too quick to show the line";
  const std::string erase = "\r\033[K";
  int messages = 0, drawn = 0;
  for (size_t at = r.err.find("Maze "); at != std::string::npos; at = r.err.find("Maze ", at + 1)) {
    ++messages;
    bool own_line =
        at == 0 || r.err[at - 1] == '\n' ||
        (at >= erase.size() && r.err.compare(at - erase.size(), erase.size(), erase) == 0);
    EXPECT_TRUE(own_line) << r.err.substr(at < 60 ? 0 : at - 60, 80);
  }
  for (size_t at = r.err.find("making "); at != std::string::npos;
       at = r.err.find("making ", at + 1))
    ++drawn;
  EXPECT_GT(messages, 0) << r.err;
  EXPECT_GT(drawn, 0) << r.err;
}
