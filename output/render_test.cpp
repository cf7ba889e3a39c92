// The pages as a printer sees them: rendered by Ghostscript, then read back
// pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "testing/image.h"
#include "testing/postscript_page.h"
#include "testing/run_binary.h"

namespace {

// kSolution is the 8-bit form of the writers' 65%, 85%, 100% fill: 0.65 * 255 = 165.75 rounds to
// 166 and 0.85 * 255 = 216.75 to 217.
const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kSolution{166, 217, 255};
const int kPageHeight = 792;  // US letter at 72 dots per inch: one dot per unit

// The shell's exit status is non-zero when gs cannot be found, and the tests then skip instead of
// failing.
bool HaveGhostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// Renders a page to a PPM image at one pixel per drawing unit.
Image Render(const std::string& dir, const std::string& file, std::string* err) {
  // The output name is relative, so the program has to run in dir for page.ppm to land where
  // ReadPpm looks for it.
  RunResult r = RunProgram("/usr/bin/env",
                           {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
                            "-r72", "-sPAPERSIZE=letter", "-sOutputFile=page.ppm", file},
                           dir);
  *err = r.err + r.out;
  // Callers expect *err to be empty, so a failing exit status must add text even when gs printed
  // nothing.
  if (r.status != 0) *err += "\ngs exit status " + std::to_string(r.status);
  return ReadPpm(dir + "/page.ppm");
}

// Page y grows upward from the bottom edge while image rows count down from the top: y = 30 reads
// row 762. Callers must keep y above 0, as y = 0 would give row 792, one past the last.
Rgb PixelAt(const Image& image, double x, double y) {
  return image.At(static_cast<int>(x), static_cast<int>(kPageHeight - y));
}

// The centroid lies well inside the triangle, so the sample shows the cell's fill and not a wall
// stroked along its edge.
Rgb Centroid(const Image& image, const Page& page, const std::array<int, 3>& t) {
  double x = (page.x[t[0]] + page.x[t[1]] + page.x[t[2]]) / 3;
  double y = (page.y[t[0]] + page.y[t[1]] + page.y[t[2]]) / 3;
  return PixelAt(image, x, y);
}

std::string Show(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace

TEST(Render, PagesRenderWithTheirColours) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  std::string dir = MakeScratchDir();
  // One run writes both variants of the same maze, which lets the route parsed from sol.ps be
  // checked against maze.ps too.
  RunResult run = RunTrimazeBinary(SplitArgs("-d 6 -u 6 6 -o maze.ps sol.ps"), dir);
  ASSERT_EQ(run.status, 0);

  for (bool with_solution : {false, true}) {
    std::string file = with_solution ? "sol.ps" : "maze.ps";
    std::string err;
    Image image = Render(dir, file, &err);
    EXPECT_EQ(err, "") << file;
    // Letter paper is 8.5 by 11 inches, so 72 dots per inch give 612 by 792 pixels; PixelAt relies
    // on that height.
    ASSERT_EQ(image.width, 612) << file;
    ASSERT_EQ(image.height, 792) << file;
    Page page = ParsePage(ReadFile(dir + "/" + file));
    ASSERT_TRUE(page.ok);
    // Solution cells come from the variant that has them.
    Page sol = ParsePage(ReadFile(dir + "/sol.ps"));

    std::set<std::array<int, 3>> shaded(sol.solution.begin(), sol.solution.end());
    // Both directions of an edge are stored because a wall may list its two vertices in either
    // order: edge 5-9 must match (5, 9) and (9, 5).
    std::set<std::pair<int, int>> end_edges;
    for (const auto& t : page.ends) {
      EXPECT_TRUE(Near(Centroid(image, page, t), kRed))
          << file << ": end cell " << Show(Centroid(image, page, t));
      for (int i = 0; i < 3; ++i) {
        end_edges.insert({t[i], t[(i + 1) % 3]});
        end_edges.insert({t[(i + 1) % 3], t[i]});
      }
    }
    // In the plain variant these same cells must be white, which shows that the route does not
    // leak into it.
    for (const auto& t : sol.solution) {
      Rgb c = Centroid(image, page, t);
      EXPECT_TRUE(Near(c, with_solution ? kSolution : kWhite))
          << file << ": route cell " << Show(c);
    }
    for (const auto& w : page.walls) {
      if (end_edges.count(w)) continue;  // the red fill is painted over these
      double x = (page.x[w.first] + page.x[w.second]) / 2;
      double y = (page.y[w.first] + page.y[w.second]) / 2;
      EXPECT_TRUE(Near(PixelAt(image, x, y), kBlack))
          << file << ": wall " << w.first << "-" << w.second;
    }
    // Outside the drawing rectangle the page stays white.
    EXPECT_TRUE(Near(PixelAt(image, 30, 30), kWhite));
    // This point reads row 32, near the top right corner; the one before it is near the bottom
    // left.
    EXPECT_TRUE(Near(PixelAt(image, 580, 760), kWhite));

    // The solution colour appears only in its variant.
    size_t solution_pixels = 0;
    // Near yields 0 or 1, so the sum counts matching pixels over the whole page, including places
    // where no cell was sampled.
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) solution_pixels += Near(image.At(x, y), kSolution);
    EXPECT_EQ(solution_pixels > 0, with_solution) << file;
  }
}

TEST(Render, EveryShapeRendersCleanly) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  for (const char* args : {"-d 1 -t 9 7", "-d 2 -b 8 8", "-d 3 -c 5 16", "-d 4 -s 9 6",
                           "-d 5 -r 300", "-d 6 -x 0 600 -y 0 780 -u 20 25"}) {
    std::string dir = MakeScratchDir();
    RunResult run = RunTrimazeBinary(SplitArgs(std::string(args) + " -o page.ps"), dir);
    // A failed run ends the test here, while the EXPECT checks below let the remaining shapes go
    // on.
    ASSERT_EQ(run.status, 0) << args;
    std::string err;
    Image image = Render(dir, "page.ps", &err);
    EXPECT_EQ(err, "") << args;
    EXPECT_EQ(image.width, 612) << args;
  }
}
