/*
 * Checks LoadGrid on text written to scratch files: which numbers it pairs up, how it widens the
 * rectangle and which pairs it drops. Load does the round trip for the tests that call the reader
 * directly. One test runs the program itself instead, to compare the messages, the exit status and
 * the drawing that follows a bad source.
 */
#include "points/point_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/point_list.h"
#include "testing/run_binary.h"

namespace {

struct XY {
  double x, y;
  bool operator==(const XY& o) const { return x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& out, const XY& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

// Loads text from a file and returns its points in the order they were added.
std::vector<XY> Load(const std::string& text, Bounds* bounds, int* result) {
  std::string path = MakeScratchDir() + "/points.txt";
  WriteFile(path, text);
  Point* list = nullptr;
  *result = LoadGrid(&list, bounds, path.c_str());
  std::vector<XY> points;
  // Putting each node in front reverses the list, so file order comes out only while AddPoint
  // leaves the newest point at the head.
  for (Point* p = list; p != nullptr; p = p->next) points.insert(points.begin(), {p->x, p->y});
  FreePoints(&list);
  return points;
}

}  // namespace

TEST(PointFile, NumbersArePickedOutOfAnyText) {
  // The cut at 255 treats the two numbers of a pair differently. After the first, the next
  // character starts the second number, so 255 ones and then "2 7" give (big, 2) with 7 unpaired.
  // After the second, that character is dropped as if it were a separator, so the 3 vanishes and
  // the next pair is (9, 8).
  const std::string ones(255, '1');
  const double big = std::stod(ones);
  struct {
    const char* name;
    std::string text;
    std::vector<XY> points;
  } cases[] = {
      {"lines", "10 20\n30 40\n", {{10, 20}, {30, 40}}},
      {"labels", "x=10, y=20; x=30, y=40", {{10, 20}, {30, 40}}},
      {"unpaired last", "1 2 3", {{1, 2}}},
      {"pairs across lines", "1\n2 3\n4", {{1, 2}, {3, 4}}},
      {"exponent and sign", "1e2,-5", {{100, -5}}},
      {"a lone e is a number", "set 5 6 7", {{0, 5}, {6, 7}}},
      {"each e of a label", "vertex 10 20\nvertex 30 40", {{0, 0}, {10, 20}, {0, 0}, {30, 40}}},
      {"digits in a label", "P1: 10 20", {{1, 10}}},
      {"no valid prefix", "- + . 3", {{0, 0}, {0, 3}}},
      {"longest valid prefix", "1.5.5 2e3e4", {{1.5, 2000}}},
      {"empty", "", {}},
      {"no numbers", "hello world\n", {}},
      {"first cut at 255", ones + "2 7", {{big, 2}}},
      {"second cut at 255", "5 " + ones + "3 9 8", {{5, big}, {9, 8}}},
      {"NUL separates",
       std::string("1\0"
                   "2 3\0"
                   "4",
                   7),
       {{1, 2}, {3, 4}}},
      {"CR LF", "1 2\r\n3 4\r\n", {{1, 2}, {3, 4}}},
  };
  for (const auto& c : cases) {
    Bounds b = kDefaultBounds;
    int result;
    std::vector<XY> points = Load(c.text, &b, &result);
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(points, c.points) << c.name;
  }
}

TEST(PointFile, WidensTheRectangle) {
  Bounds b = kDefaultBounds;
  int result;
  Load("1e2,-5 1000 2000", &b, &result);
  EXPECT_EQ(b.minx, 72);
  EXPECT_EQ(b.miny, -5);
  EXPECT_EQ(b.maxx, 1000);
  EXPECT_EQ(b.maxy, 2000);
}

TEST(PointFile, NonFinitePairsAreSkipped) {
  Bounds b = kDefaultBounds;
  int result;
  std::vector<XY> points = Load("1e999 5 100 200 -1e999 1e999 300 400", &b, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(points, (std::vector<XY>{{100, 200}, {300, 400}}));
  // The pair -1e999 1e999 would drag minx to minus infinity and maxy to infinity if it reached
  // WidenBounds before being skipped.
  EXPECT_EQ(b.minx, 72);
  EXPECT_EQ(b.maxy, 720);
}

TEST(PointFile, ReportsThroughTheCommandLine) {
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/huge.txt", "1e999 5\n100 200 300 400 500 600\n");
  // On Linux fopen accepts a directory for reading and the read then fails, which reaches the
  // reader's ferror branch rather than its fopen one.
  mkdir((dir + "/folder").c_str(), 0755);
  struct {
    const char* args;
    const char* err_prefix;
    int status;  // a failed source makes it 1, a skipped point does not
  } cases[] = {
      {"-d 1 -i missing.txt -u 3 3", "Can not open missing.txt\nLoadGrid(\"missing.txt\") failed\n",
       1},
      {"-d 1 -i folder -u 3 3", "Can not read folder\nLoadGrid(\"folder\") failed\n", 1},
      {"-d 1 -i huge.txt -u 3 3", "Skipping point (1e999, 5) of huge.txt: not a finite number\n",
       0},
  };
  for (const auto& c : cases) {
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir);
    EXPECT_EQ(r.err.substr(0, std::string(c.err_prefix).size()), c.err_prefix) << c.args << "\n"
                                                                               << r.err;
    EXPECT_EQ(r.status, c.status) << c.args;
    // The -u grid after the bad source is still drawn, even where the status is 1.
    EXPECT_NE(r.out.find("showpage"), std::string::npos) << c.args;
  }
}

// The fixed seed gives the same bytes on each run. 15 of the 256 byte values are number
// characters, so about 11700 of the 200000 bytes count as such, plenty to form finite pairs.
TEST(PointFile, BinaryDataIsJustText) {
  std::string bytes;
  unsigned state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 24);
  }
  Bounds b = kDefaultBounds;
  int result;
  std::vector<XY> points = Load(bytes, &b, &result);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(points.empty());
}
