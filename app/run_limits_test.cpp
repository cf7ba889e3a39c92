// Limits checked before the work and the progress line, through the built
// binary: counts too large for the memory fail at once, counts beyond int
// saturate, and long runs on a terminal show one status line that is gone
// at the end.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "testing/postscript_page.h"
#include "testing/run_binary.h"
#include "testing/watched_run.h"

#if defined(__SANITIZE_ADDRESS__)
#define TRIMAZE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRIMAZE_ASAN 1
#endif
#endif

namespace {

constexpr long kMiB = 1 << 20;

// Long enough to be killed if the count were taken at its word.
constexpr double kDeadline = 10;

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
    WatchOptions options;
    options.deadline_seconds = kDeadline;
    options.memory_bytes = c.memory;
    WatchResult r =
        RunWatched(SplitArgs(std::string("-d 1 ") + c.args + " -u 3 3"), MakeScratchDir(), options);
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
  WatchOptions options;
  options.deadline_seconds = kDeadline;
  options.memory_bytes = 400 * kMiB;  // 4 million points take 192 MB
  WatchResult r = RunWatched(SplitArgs("-d 1 -u 1999 1999"), MakeScratchDir(), options);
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
  const std::string million = "-d 1 -u 999 999 -o maze.ps";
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
    WatchOptions options;
    options.stderr_terminal = true;
    options.deadline_seconds = 120;
    WatchResult r = RunWatched(SplitArgs(c.args), dir, options);
    ASSERT_EQ(r.status, 0) << Describe(r);
    if (c.args == million) {
      EXPECT_EQ(ReadFile(dir + "/maze.ps"), page);
    }
    if (!c.shows) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    // Every drawing is "\r<line>\033[K"; the erasure "\r\033[K" ends it.
    const std::string erase = "\r\033[K";
    ASSERT_GE(r.err.size(), erase.size());
    EXPECT_EQ(r.err.substr(r.err.size() - erase.size()), erase);
    std::regex drawing("\r([a-z][^\r\033]*)\033\\[K");
    std::regex counted("triangulating [0-9]{1,3}(,[0-9]{3})* of 1,000,000 points");
    int drawings = 0, counts = 0;
    for (std::sregex_iterator i(r.err.begin(), r.err.end(), drawing), end; i != end; ++i) {
      ++drawings;
      std::string line = (*i)[1];
      if (std::regex_match(line, counted)) ++counts;
      EXPECT_TRUE(std::regex_match(line, counted) || line == "adding points" ||
                  line == "making the maze" || line == "writing maze.ps")
          << line;
    }
    EXPECT_GT(counts, 0) << r.err;
    // Nothing in the first half second, then at most ten a second.
    EXPECT_LE(drawings, (r.seconds - 0.5) * 10 + 1) << r.seconds << " s";
    std::string rest = std::regex_replace(r.err, drawing, "");
    EXPECT_EQ(rest, erase);
  }
}
