// Silhouettes as their makers mean them, through the binary on images the
// test draws: --threshold and --invert choose the inside; a yellow star on
// white, a white logo on transparency and a mid-grey subject are read by
// their contrast with the background without any option; a speck beside a
// disc is left out with a warning and the disc alone fills the rectangle,
// centred. Each case is checked by the box of the walls' vertices on the
// page, the extent of the maze as drawn, and whether it has square corners
// (a band or a bar) or none (a disc, a star).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/postscript_page.h"
#include "testing/run_binary.h"

namespace {

std::string Svg(int width, int height, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\">" + body + "</svg>\n";
}

const char kWhite[] = "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>";

struct Extent {
  double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
  bool square_corner = false;  // a vertex within 20 units of a corner of the extent
};

// The extent of the vertices that walls join.
Extent WallsExtent(const Page& page) {
  Extent e;
  for (const auto& wall : page.walls)
    for (int v : {wall.first, wall.second}) {
      e.minx = std::fmin(e.minx, page.x[v]);
      e.maxx = std::fmax(e.maxx, page.x[v]);
      e.miny = std::fmin(e.miny, page.y[v]);
      e.maxy = std::fmax(e.maxy, page.y[v]);
    }
  for (size_t v = 0; v < page.x.size(); ++v)
    for (double cx : {e.minx, e.maxx})
      for (double cy : {e.miny, e.maxy})
        if (std::hypot(page.x[v] - cx, page.y[v] - cy) < 20) e.square_corner = true;
  return e;
}

}  // namespace

TEST(Silhouettes, InsideAsTheImageMeansIt) {
  // A mid-grey wide band holding a black disc; a black bar on white; a
  // yellow star; a white bar on transparency; a mid-grey disc; a black disc
  // with a speck in the far corner.
  const std::string band = Svg(200, 200,
                               std::string(kWhite) +
                                   "<rect x=\"20\" y=\"60\" width=\"160\" height=\"80\" "
                                   "fill=\"#808080\"/><circle cx=\"100\" cy=\"100\" r=\"20\"/>");
  const std::string bar =
      Svg(200, 100, std::string(kWhite) + "<rect x=\"50\" y=\"40\" width=\"100\" height=\"20\"/>");
  const std::string star = Svg(200, 200,
                               std::string(kWhite) +
                                   "<polygon fill=\"#ffdd00\" points=\"100,5 129,90 195,90 142,140 "
                                   "162,195 100,158 38,195 58,140 5,90 71,90\"/>");
  const std::string logo =
      Svg(200, 200, "<rect x=\"20\" y=\"80\" width=\"160\" height=\"40\" fill=\"white\"/>");
  const std::string grey =
      Svg(200, 200, std::string(kWhite) + "<circle cx=\"100\" cy=\"100\" r=\"90\" fill=\"grey\"/>");
  const std::string speck = Svg(400, 200,
                                std::string(kWhite) +
                                    "<circle cx=\"100\" cy=\"100\" r=\"90\"/>"
                                    "<rect x=\"384\" y=\"4\" width=\"8\" height=\"8\"/>");
  const char kPieces[] =
      "The silhouette falls into pieces: kept the largest, left out 1 other piece (";
  struct {
    const char* name;
    const std::string& drawing;
    bool png;              // the drawing made a PNG by rsvg-convert, else read as SVG
    const char* options;   // around --shape FILE
    double width, height;  // of the maze's extent, centred in the rectangle
    bool corner;           // whether the shape has square corners (a vertex near the extent's)
    const char* warning;   // the start of what standard error holds; none for nothing
  } cases[] = {
      {"the black disc alone by default", band, true, "", 400, 400, false, nullptr},
      {"threshold 0.6: the grey band too", band, true, "--threshold 0.6", 400, 200, true, nullptr},
      {"threshold after --shape", band, true, "- --threshold=0.6", 400, 200, true, nullptr},
      {"the black bar by default", bar, true, "", 400, 80, true, nullptr},
      {"inverted: the white around the bar", bar, true, "--invert", 400, 200, true, nullptr},
      {"a yellow star on white", star, true, "", 400, 400, false, nullptr},
      {"a yellow star on white, drawn", star, false, "", 400, 400, false, nullptr},
      {"a white logo on transparency", logo, true, "", 400, 100, true, nullptr},
      {"a mid-grey disc", grey, true, "", 400, 400, false, nullptr},
      {"a speck beside a disc", speck, true, "", 400, 400, false, kPieces},
      {"a speck beside a disc, drawn", speck, false, "", 400, 400, false, kPieces},
  };
  for (const auto& c : cases) {
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/drawing.svg", c.drawing);
    std::string file = "drawing.svg";
    if (c.png) {
      ASSERT_EQ(
          RunProgram("/bin/sh", {"-c", "rsvg-convert drawing.svg -o drawing.png"}, dir).status, 0)
          << c.name;
      file = "drawing.png";
    }
    std::string options = c.options;
    std::string shape = "--shape " + file;
    std::string args = options.rfind("- ", 0) == 0
                           ? shape + " " + options.substr(2)
                           : (options.empty() ? shape : options + " " + shape);
    RunResult r =
        RunTrimazeBinary(SplitArgs("-d 3 -x 0 400 -y 0 400 " + args + " --fill 800 -o m.ps"), dir);
    ASSERT_EQ(r.status, 0) << c.name << Describe(r);
    if (c.warning == nullptr)
      EXPECT_EQ(r.err, "") << c.name;
    else
      EXPECT_EQ(r.err.rfind(c.warning, 0), 0u) << c.name << ": " << r.err;
    Page page = ParsePage(ReadFile(dir + "/m.ps"));
    ASSERT_TRUE(page.ok) << c.name << ": " << page.problem;
    Extent e = WallsExtent(page);
    // A traced pixel is 2 to 4 units here.
    EXPECT_NEAR(e.maxx - e.minx, c.width, 12) << c.name;
    EXPECT_NEAR(e.maxy - e.miny, c.height, 12) << c.name;
    EXPECT_NEAR((e.minx + e.maxx) / 2, 200, 6) << c.name;
    EXPECT_NEAR((e.miny + e.maxy) / 2, 200, 6) << c.name;
    EXPECT_EQ(e.square_corner, c.corner) << c.name;
  }
}

TEST(Silhouettes, ThresholdRefusedOutsideItsRange) {
  for (const char* value : {"1.5", "-0.1", "half", ""}) {
    RunResult r = RunTrimazeBinary({"-d", "1", "--shape", "heart", "--fill", "100",
                                    std::string("--threshold=") + value, "-o", "m.ps"},
                                   MakeScratchDir());
    EXPECT_EQ(r.status, 1) << value;
    EXPECT_EQ(r.out, "Option --threshold takes a luminance from 0 to 1, e.g. 0.3\n") << value;
  }
}

TEST(Silhouettes, ThresholdAndInvertInTheRecipe) {
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/disc.svg",
            Svg(100, 100, "<circle cx=\"50\" cy=\"50\" r=\"40\" fill=\"grey\"/>"));
  RunResult r = RunTrimazeBinary(
      SplitArgs("-d 9 --threshold=0.6 --shape disc.svg --invert --fill 300 -o m.svg"), dir);
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(ReadFile(dir + "/m.svg")
                .find("trimaze -d 9 --threshold 0.6 --shape disc.svg --invert --fill 300"),
            std::string::npos);
}
