// The viewer as a user meets it: `trimaze -g` in a real window on a private
// Xvfb, driven with xdotool and photographed with xwd. What the window shows
// is checked against the PostScript that the same command line writes: its
// end cells, its walls and its solution route.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/postscript_page.h"
#include "testing/run_binary.h"
#include "testing/x_session.h"
#include "testing/xwd_image.h"

namespace {

constexpr int kWaitMs = 5000;        // for anything the viewer should do at once
constexpr int kScreenTolerance = 3;  // per channel, for the renderer's rounding

const Rgb kBlack = {0, 0, 0};
const Rgb kWhite = {255, 255, 255};
const Rgb kRed = {255, 0, 0};
const Rgb kGreen = {0, 255, 0};
const Rgb kPathBlue = {0, 26, 128};  // (0, 0.1, 0.5)

std::string Describe(const Rgb& c) {
  std::ostringstream s;
  s << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
  return s.str();
}

struct Vec {
  double x, y;
};

// Whether the pixel at p exists and shows (nearly) colour c.
bool ShowsAt(const Image& image, Vec p, const Rgb& c) {
  int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
  return x >= 0 && y >= 0 && x < image.width && y < image.height &&
         Near(image.At(x, y), c, kScreenTolerance);
}

double Cross(Vec o, Vec a, Vec b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

double Distance(Vec a, Vec b) { return std::hypot(a.x - b.x, a.y - b.y); }

double SegmentDistance(Vec p, Vec a, Vec b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return Distance(p, {a.x + t * dx, a.y + t * dy});
}

// How far p lies inside triangle t (negative outside), in pixels.
double Depth(Vec p, const std::array<Vec, 3>& t) {
  double depth = 1e300;
  double sign = Cross(t[0], t[1], t[2]) > 0 ? 1 : -1;
  for (int k = 0; k < 3; ++k) {
    Vec a = t[k], b = t[(k + 1) % 3];
    depth = std::min(depth, sign * Cross(a, b, p) / Distance(a, b));
  }
  return depth;
}

// Where the window looks: the drawing point at its centre and the pixels per
// drawing unit.
struct View {
  double cx, cy, scale;
};

// The whole rectangle fitted into a window of w x h pixels, centred, with a
// margin of 4 pixels (less in a tiny window) on the tighter side.
View FitView(const double bounds[4], int w, int h) {
  double margin = std::min({4.0, w / 8.0, h / 8.0});
  return {(bounds[0] + bounds[2]) / 2, (bounds[1] + bounds[3]) / 2,
          std::min((w - 2 * margin) / (bounds[2] - bounds[0]),
                   (h - 2 * margin) / (bounds[3] - bounds[1]))};
}

// The view after zooming by f about window position `at` (y down).
View Zoomed(const View& v, int w, int h, Vec at, double f) {
  double x = v.cx + (at.x - w / 2.0) / v.scale, y = v.cy - (at.y - h / 2.0) / v.scale;
  double s = v.scale * f;
  return {x - (at.x - w / 2.0) / s, y + (at.y - h / 2.0) / s, s};
}

// The view after the picture moved by (dx, dy) pixels (y down).
View Moved(const View& v, double dx, double dy) {
  return {v.cx - dx / v.scale, v.cy + dy / v.scale, v.scale};
}

// The maze the batch program writes for a command line, in window pixels
// (y down) for a window of the given size.
struct Layout {
  int width = 0, height = 0;
  std::vector<std::array<Vec, 3>> ends;   // red first, then green
  std::vector<std::array<Vec, 3>> route;  // solution cells without the ends
  std::vector<std::array<Vec, 2>> walls;
  std::vector<float> wall_distance;  // per pixel centre, capped at kFarFromWalls
};

constexpr double kFarFromWalls = 4;  // pixels

Vec Centroid(const std::array<Vec, 3>& t) {
  return {(t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3};
}

Layout MakeLayout(const Page& page, const View& view, int width, int height) {
  Layout layout;
  layout.width = width;
  layout.height = height;
  auto pixel = [&](int i) {
    return Vec{width / 2.0 + (page.x[i] - view.cx) * view.scale,
               height / 2.0 - (page.y[i] - view.cy) * view.scale};
  };
  auto cell = [&](const std::array<int, 3>& t) {
    return std::array<Vec, 3>{pixel(t[0]), pixel(t[1]), pixel(t[2])};
  };
  for (const auto& t : page.ends) layout.ends.push_back(cell(t));
  for (const auto& t : page.solution) layout.route.push_back(cell(t));
  for (const auto& w : page.walls) layout.walls.push_back({pixel(w.first), pixel(w.second)});

  // Only the pixels around each wall need measuring.
  layout.wall_distance.assign(static_cast<size_t>(width) * height, kFarFromWalls);
  for (const auto& w : layout.walls) {
    int x0 = std::max(0, int(std::min(w[0].x, w[1].x) - kFarFromWalls));
    int x1 = std::min(width - 1, int(std::max(w[0].x, w[1].x) + kFarFromWalls));
    int y0 = std::max(0, int(std::min(w[0].y, w[1].y) - kFarFromWalls));
    int y1 = std::min(height - 1, int(std::max(w[0].y, w[1].y) + kFarFromWalls));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        float& d = layout.wall_distance[static_cast<size_t>(y) * width + x];
        d = std::min(d, float(SegmentDistance({x + 0.5, y + 0.5}, w[0], w[1])));
      }
    }
  }
  return layout;
}

// Distance from the centre of pixel (x, y) to the nearest wall, at most
// kFarFromWalls.
double WallDistance(const Layout& layout, int x, int y) {
  return layout.wall_distance[static_cast<size_t>(y) * layout.width + x];
}

Rgb Add(const Rgb& a, const Rgb& b) {
  auto sum = [](int u, int v) { return static_cast<uint8_t>(std::min(255, u + v)); };
  return {sum(a.r, b.r), sum(a.g, b.g), sum(a.b, b.b)};
}

// Checks every pixel that lies clearly inside or outside the coloured cells
// and clearly away from the walls: red and green ends, the route blue when
// shown (the route runs from the red end to the green one), black everywhere
// else. With antialiasing the blending is additive, so the end fills add to
// the route blue under them. Returns the mismatches found ("" for none).
std::string CheckFrame(const Image& image, const Layout& layout, bool route_shown,
                       bool additive = false) {
  const Rgb under_ends = route_shown && additive ? kPathBlue : kBlack;
  const Rgb red = Add(kRed, under_ends), green = Add(kGreen, under_ends);
  constexpr double kMargin = 3;  // pixels; covers rasterisation and smoothing
  std::ostringstream problems;
  if (image.width != layout.width || image.height != layout.height) {
    problems << "the picture is " << image.width << "x" << image.height << ", the window "
             << layout.width << "x" << layout.height << "\n";
    return problems.str();
  }
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (WallDistance(layout, x, y) < kMargin) continue;
      Vec p = {x + 0.5, y + 0.5};
      Rgb want = kBlack;
      const char* what = "background or unshaded cell";
      bool unsure = false;
      auto consider = [&](const std::array<Vec, 3>& t, const Rgb& colour, const char* name) {
        auto [lo, hi] = std::minmax({t[0].x, t[1].x, t[2].x});
        if (p.x < lo - kMargin || p.x > hi + kMargin) return;
        double d = Depth(p, t);
        if (d >= kMargin) {
          want = colour;
          what = name;
        } else if (d > -kMargin) {
          unsure = true;
        }
      };
      for (const auto& t : layout.route)
        consider(t, route_shown ? kPathBlue : kBlack, "route cell");
      if (!layout.ends.empty()) consider(layout.ends[0], red, "red end");
      if (layout.ends.size() > 1) consider(layout.ends[1], green, "green end");
      if (unsure && want == kBlack) continue;
      if (!Near(image.At(x, y), want, kScreenTolerance) && ++count <= 5) {
        problems << "pixel (" << x << ", " << y << ") in " << what << " is "
                 << Describe(image.At(x, y)) << ", want " << Describe(want) << "\n";
      }
    }
  }
  if (count > 5) problems << "... " << count << " wrong pixels in all\n";
  return problems.str();
}

// Every wall, the outer ones too, shows white at its midpoint.
std::string CheckWalls(const Image& image, const Layout& layout) {
  std::ostringstream problems;
  for (const auto& w : layout.walls) {
    Vec m = {(w[0].x + w[1].x) / 2, (w[0].y + w[1].y) / 2};
    if (m.x < 1 || m.y < 1 || m.x > image.width - 2 || m.y > image.height - 2) {
      problems << "wall midpoint (" << m.x << ", " << m.y << ") is not inside the window\n";
      continue;
    }
    bool white = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        white = white || image.At(int(m.x) + dx, int(m.y) + dy) == kWhite;
    if (!white) problems << "no white wall pixel near (" << m.x << ", " << m.y << ")\n";
  }
  return problems.str();
}

bool Screenshot(const std::string& window, Image* image) {
  std::string why;
  return ReadXwd(Shell("xwd -silent -id " + window), image, &why) == 0;
}

bool SamePixels(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// Photographs the window until done(image) holds on two pictures in a row
// that are alike (so never on a frame caught while it is being copied to the
// screen), or the time is up; *image is the last picture taken.
bool WaitForFrame(const std::string& window, const std::function<bool(const Image&)>& done,
                  Image* image) {
  Image before;
  for (int waited = 0; waited < kWaitMs; waited += 20) {
    if (Screenshot(window, image) && done(*image)) {
      if (SamePixels(*image, before)) return true;
      before = *image;
      continue;
    }
    before = Image();
    Pause(20);
  }
  return false;
}

std::string MazeWindowId() {
  std::string ids = Shell("xdotool search --name '^maze$'");
  return ids.substr(0, ids.find('\n'));
}

std::map<std::string, int> Geometry(const std::string& window) {
  std::map<std::string, int> values;
  std::istringstream lines(Shell("xdotool getwindowgeometry --shell " + window));
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  return values;
}

void Click(const std::string& window, Vec at, int button = 1) {
  Shell("xdotool mousemove --window " + window + " " + std::to_string(int(at.x)) + " " +
        std::to_string(int(at.y)));
  Shell("xdotool click " + std::to_string(button));
}

// Clicks a cell at its centroid, which must lie deep enough inside it for
// the 8 x 8 pixel pick region to hit this cell alone.
void ClickCell(const std::string& window, const std::array<Vec, 3>& cell) {
  Vec at = Centroid(cell);
  ASSERT_GE(Depth({std::floor(at.x), std::floor(at.y)}, cell), 6) << "cell too small to click";
  Click(window, at);
}

// Keys go to the window under the pointer (there is no window manager).
void Key(const std::string& window, const std::string& key) {
  Shell("xdotool mousemove --window " + window + " 5 5");
  Shell("xdotool key " + key);
}

enum MenuEntry {
  kAntialiasing,
  kSolution,
  kFitWholeMaze,
  kCarveAgain,
  kBraid,
  kQuit,
  kMenuEntries
};

// Opens the menu with the given button and clicks the entry.
// The menu is opened at the window's right edge and the entry clicked where
// the menu sticks out beyond it: the toolkit also passes that click on to the
// window underneath, which must not be the maze.
bool ChooseMenuEntry(const std::string& window, int button, MenuEntry entry) {
  std::map<std::string, int> w = Geometry(window);
  Click(window, {w["WIDTH"] - 4.0, w["HEIGHT"] / 2.0}, button);
  std::string menu;
  for (int waited = 0; menu.empty() && waited < kWaitMs; waited += 20) {
    std::string ids = Shell("xdotool search --onlyvisible --name '^freeglut menu$'");
    menu = ids.substr(0, ids.find('\n'));
    if (menu.empty()) Pause(20);
  }
  if (menu.empty()) return false;
  std::map<std::string, int> g = Geometry(menu);
  // The menu's entries are of equal height.
  int x = g["X"] + g["WIDTH"] - 10;
  if (x < w["X"] + w["WIDTH"] + 2) return false;
  int y = g["Y"] + g["HEIGHT"] * (2 * entry + 1) / (2 * kMenuEntries);
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
  Shell("xdotool click 1");
  return true;
}

class ViewerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (StartXServer(&server_, &no_server_) != 0) return;
    int status = 0;
    Shell("sh -c 'command -v xdotool && command -v xwd'", &status);
    if (status != 0) tools_missing_ = true;
  }
  static void TearDownTestSuite() { StopXServer(&server_); }

  void SetUp() override {
    if (!no_server_.empty()) GTEST_SKIP() << "no X server for the viewer tests: " << no_server_;
    ASSERT_FALSE(tools_missing_) << "the viewer tests need xdotool and xwd";
    dir_ = MakeScratchDir();
  }
  void TearDown() override { StopRun(&child_); }

  // Writes the PostScript for args, starts the viewer on the same command
  // line with extra_args, and waits for its window and first frame.
  void Open(const std::string& args, const std::string& extra_args = "-g") {
    RunResult batch = RunTrimazeBinary(SplitArgs(args + " -o maze.ps sol.ps"), dir_);
    ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
    page_ = ParsePage(ReadFile(dir_ + "/sol.ps"));
    ASSERT_TRUE(page_.ok);
    ASSERT_EQ(page_.ends.size(), 2u);

    // A window left by an earlier test would be found instead of ours.
    for (int waited = 0; !MazeWindowId().empty() && waited < kWaitMs; waited += 20) Pause(20);
    RunOptions options;
    // Mesa's software renderer, on any machine. In sanitizer builds its
    // driver leaks a little and unloads itself before the leak check runs,
    // so its blocks cannot be told apart by a suppression: no leak check for
    // the viewer. The other sanitizer checks stay on.
    options.environment = {"LIBGL_ALWAYS_SOFTWARE=1", "LSAN_OPTIONS=detect_leaks=0"};
    child_ = StartTrimaze(SplitArgs(args + " " + extra_args), dir_, options);
    for (int waited = 0; window_.empty() && waited < kWaitMs; waited += 20) {
      window_ = MazeWindowId();
      RunResult ended;
      if (window_.empty() && WaitRun(&child_, 0.02, &ended))
        FAIL() << "the viewer ended: " << Describe(ended);
    }
    ASSERT_FALSE(window_.empty()) << "no window named maze appeared";
    std::map<std::string, int> g = Geometry(window_);
    width_ = g["WIDTH"];
    height_ = g["HEIGHT"];
    fit_ = FitView(bounds_, width_, height_);
    layout_ = MakeLayout(page_, fit_, width_, height_);
    Vec red = Centroid(layout_.ends[0]);
    ASSERT_TRUE(WaitForFrame(
        window_, [&](const Image& i) { return ShowsAt(i, red, kRed); }, &first_))
        << "the first frame did not show the red cell";
  }

  // Checks the window shows image `want` again, within the waiting time.
  bool ShowsAgain(const Image& want) {
    Image now;
    return WaitForFrame(
        window_, [&](const Image& i) { return SamePixels(i, want); }, &now);
  }

  static XServer server_;
  static std::string no_server_;
  static bool tools_missing_;
  std::string dir_;
  BackgroundRun child_;
  std::string window_;
  Page page_;
  double bounds_[4] = {72, 72, 540, 720};
  int width_ = 0, height_ = 0;
  View fit_ = {};
  Layout layout_;
  Image first_;
};

XServer ViewerTest::server_;
std::string ViewerTest::no_server_;
bool ViewerTest::tools_missing_ = false;

// A triangular grid leaves the corners of the rectangle outside every cell,
// and its cells are large enough for the pick region to fit inside them.
const char kMaze[] = "-d 42 -t 6 6";

}  // namespace

TEST_F(ViewerTest, FirstFrameShowsEndsAndWallsWherePostScriptPutsThem) {
  ASSERT_NO_FATAL_FAILURE(Open(kMaze));
  std::map<std::string, int> g = Geometry(window_);
  EXPECT_EQ(g["WIDTH"], 468);
  EXPECT_EQ(g["HEIGHT"], 648);
  EXPECT_EQ(g["X"], 140);
  EXPECT_EQ(g["Y"], 100);
  EXPECT_EQ(Shell("xdotool getwindowname " + window_), "maze\n");
  EXPECT_EQ(first_.width, 468);
  EXPECT_EQ(first_.height, 648);
  EXPECT_EQ(CheckFrame(first_, layout_, false), "");
  EXPECT_EQ(CheckWalls(first_, layout_), "");
  EXPECT_EQ(ErrSoFar(&child_), "");
}

TEST_F(ViewerTest, ClickShowsRouteFromRedCell) {
  ASSERT_NO_FATAL_FAILURE(Open(kMaze));
  ASSERT_FALSE(layout_.route.empty());
  Vec first_route = Centroid(layout_.route[0]);
  auto route_shown = [&](const Image& i) { return ShowsAt(i, first_route, kPathBlue); };

  ASSERT_NO_FATAL_FAILURE(ClickCell(window_, layout_.ends[1]));
  Image route;
  ASSERT_TRUE(WaitForFrame(window_, route_shown, &route)) << "no route after clicking green";
  EXPECT_EQ(CheckFrame(route, layout_, true), "");
  EXPECT_EQ(CheckWalls(route, layout_), "");

  // A click in a corner outside every cell leaves the route on screen, also
  // through the redraws that the antialiasing toggles cause.
  Click(window_, {3, 3});
  Key(window_, "A");
  Image smooth;
  ASSERT_TRUE(WaitForFrame(
      window_, [&](const Image& i) { return !SamePixels(i, route); }, &smooth));
  EXPECT_EQ(CheckFrame(smooth, layout_, true, true), "");
  Key(window_, "a");
  EXPECT_TRUE(ShowsAgain(route));

  // The red cell's own path is that cell alone, under the red fill.
  ASSERT_NO_FATAL_FAILURE(ClickCell(window_, layout_.ends[0]));
  EXPECT_TRUE(ShowsAgain(first_)) << "clicking red should clear the blue route";
}

// With the ends told apart, the start is red and the goal green whatever
// their order in the mesh (here the goal comes first), routes are measured
// from the start, and the openings show as on the page.
TEST_F(ViewerTest, EndsByRoleStartRedGoalGreenWithTheirOpenings) {
  RunResult inorder =
      RunTrimazeBinary(SplitArgs("-d 42 -t 6 6 --start=top --goal=bottom -o inorder.ps"), dir_);
  ASSERT_EQ(inorder.status, 0) << Describe(inorder);
  // The page lists the red start, then the green goal.
  ASSERT_NO_FATAL_FAILURE(Open("-d 42 -t 6 6 --start=top --goal=bottom --ends=openings"));
  Page mesh_order = ParsePage(ReadFile(dir_ + "/inorder.ps"));
  ASSERT_EQ(mesh_order.ends.size(), 2u);
  ASSERT_EQ(mesh_order.ends[0], page_.ends[1]) << "the goal should come first in the mesh";
  EXPECT_GT(Centroid(layout_.ends[1]).y, Centroid(layout_.ends[0]).y) << "the goal is lower";
  EXPECT_EQ(CheckFrame(first_, layout_, false), "");
  EXPECT_EQ(CheckWalls(first_, layout_), "");
  // The two walls the page leaves out are not drawn.
  std::set<std::pair<int, int>> kept(page_.walls.begin(), page_.walls.end());
  Layout all = MakeLayout(mesh_order, fit_, width_, height_);
  int openings = 0;
  for (size_t w = 0; w < mesh_order.walls.size(); ++w) {
    if (kept.count(mesh_order.walls[w])) continue;
    ++openings;
    Layout gap = all;
    gap.walls = {all.walls[w]};
    EXPECT_NE(CheckWalls(first_, gap), "") << "an opening's wall is drawn";
  }
  EXPECT_EQ(openings, 2);

  ASSERT_FALSE(layout_.route.empty());
  Vec first_route = Centroid(layout_.route[0]);
  ASSERT_NO_FATAL_FAILURE(ClickCell(window_, layout_.ends[1]));
  Image route;
  ASSERT_TRUE(WaitForFrame(
      window_, [&](const Image& i) { return ShowsAt(i, first_route, kPathBlue); }, &route))
      << "no route after clicking the goal";
  EXPECT_EQ(CheckFrame(route, layout_, true), "");
  // The start's own route is that cell alone.
  ASSERT_NO_FATAL_FAILURE(ClickCell(window_, layout_.ends[0]));
  EXPECT_TRUE(ShowsAgain(first_)) << "clicking the start should clear the route";
  EXPECT_EQ(ErrSoFar(&child_), "");
}

// The keys c and b (like the menu's carving entries) carve the same mesh
// again: the walls are then those of the command line with that --carve
// and --braid, and a click shows the new maze's route.
TEST_F(ViewerTest, CarvingAgainShowsTheMazeOfThatStyle) {
  ASSERT_NO_FATAL_FAILURE(Open(kMaze));
  struct {
    const char* key;
    const char* options;
  } steps[] = {{"c", "--carve=backtrack"},
               {"c", "--carve=prim"},
               {"b", "--carve=prim --braid=0.25"},
               {"c", "--carve=wilson --braid=0.25"},
               {"c", "--braid=0.25"}};
  Image shown = first_;
  for (const auto& step : steps) {
    std::string args = std::string(kMaze) + " " + step.options;
    RunResult batch = RunTrimazeBinary(SplitArgs(args + " -o again.ps"), dir_);
    ASSERT_EQ(batch.status, 0) << Describe(batch);
    Page page = ParsePage(ReadFile(dir_ + "/again.ps"));
    ASSERT_TRUE(page.ok) << page.problem;
    Layout layout = MakeLayout(page, fit_, width_, height_);
    layout.route.clear();  // no route is shown after carving again
    Key(window_, step.key);
    Image now;
    ASSERT_TRUE(WaitForFrame(
        window_, [&](const Image& i) { return !SamePixels(i, shown); }, &now))
        << step.options << ": the picture did not change";
    EXPECT_EQ(CheckFrame(now, layout, false), "") << step.options;
    EXPECT_EQ(CheckWalls(now, layout), "") << step.options;
    shown = now;
  }
  EXPECT_EQ(ErrSoFar(&child_), "");
}

// A shaped maze shows its cells alone, where the page puts them; a click in
// the ring's hole, outside every cell, changes nothing.
TEST_F(ViewerTest, ShapedMazeShowsOnlyItsCells) {
  ASSERT_NO_FATAL_FAILURE(Open("-d 3 --shape ring -t 12 12"));
  EXPECT_EQ(CheckFrame(first_, layout_, false), "");
  EXPECT_EQ(CheckWalls(first_, layout_), "");
  ASSERT_NO_FATAL_FAILURE(ClickCell(window_, layout_.ends[1]));
  Image route;
  ASSERT_TRUE(WaitForFrame(
      window_, [&](const Image& i) { return !SamePixels(i, first_); }, &route))
      << "no route after clicking green";
  EXPECT_EQ(CheckFrame(route, layout_, true), "");
  Click(window_, {width_ / 2.0, height_ / 2.0});
  Pause(200);
  EXPECT_TRUE(ShowsAgain(route)) << "a click in the hole changed the picture";
  EXPECT_EQ(ErrSoFar(&child_), "");
}

TEST_F(ViewerTest, AntialiasingSmoothsOnlyTheWalls) {
  ASSERT_NO_FATAL_FAILURE(Open(kMaze));
  Key(window_, "a");
  Image smooth;
  ASSERT_TRUE(WaitForFrame(
      window_, [&](const Image& i) { return !SamePixels(i, first_); }, &smooth));
  ASSERT_TRUE(smooth.width == layout_.width && smooth.height == layout_.height &&
              first_.width == layout_.width && first_.height == layout_.height);
  int changed = 0, partial = 0;
  std::string far;
  for (int y = 0; y < smooth.height; ++y) {
    for (int x = 0; x < smooth.width; ++x) {
      const Rgb& c = smooth.At(x, y);
      if (c == first_.At(x, y)) continue;
      ++changed;
      if (c.r == c.g && c.g == c.b && c.r > 0 && c.r < 255) ++partial;
      if (far.empty() && WallDistance(layout_, x, y) > 2.5)
        far =
            "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") away from walls changed";
    }
  }
  EXPECT_GT(changed, 0);
  EXPECT_GT(partial, 0) << "smoothed walls should have grey edge pixels";
  EXPECT_EQ(far, "");

  ASSERT_TRUE(ChooseMenuEntry(window_, 3, kAntialiasing)) << "the menu did not open";
  EXPECT_TRUE(ShowsAgain(first_)) << "the menu's antialiasing entry should switch it off again";
}

// A pick region holding more than 16 cells overflows the selection buffer;
// that still counts as a hit. The window is shrunk to a tenth so that the
// 8 x 8 pixel region covers some 150 cells, then restored to see the path.
TEST_F(ViewerTest, OverflowingPickStillSelectsACell) {
  ASSERT_NO_FATAL_FAILURE(Open("-d 42 -u 60 60"));
  Shell("xdotool windowsize --sync " + window_ + " 47 65");
  Click(window_, {23, 6});
  auto some_blue = [](const Image& i) {
    return std::any_of(i.pixels.begin(), i.pixels.end(),
                       [](const Rgb& c) { return Near(c, kPathBlue, kScreenTolerance); });
  };
  Image small;
  // Waiting for the small frame first also keeps Mesa's software driver
  // from drawing the frame after the next resize at the old size (it reads
  // the window size again after each buffer swap, and a pick in between
  // uses that up).
  ASSERT_TRUE(WaitForFrame(window_, some_blue, &small)) << "no path in the small window";
  Shell("xdotool windowsize --sync " + window_ + " 468 648");
  auto blue_near_top = [&](const Image& i) {
    if (i.width != 468 || i.height != 648) return false;
    for (int y = 0; y < 120; ++y)
      for (int x = 150; x < 320; ++x)
        if (Near(i.At(x, y), kPathBlue, kScreenTolerance)) return true;
    return false;
  };
  Image image;
  EXPECT_TRUE(WaitForFrame(window_, blue_near_top, &image))
      << "no path to the clicked top cell appeared";
  Vec red = Centroid(layout_.ends[0]);
  EXPECT_TRUE(ShowsAt(image, red, kRed));
}

TEST_F(ViewerTest, QuitEndsWithTheRunsStatusAndWritesNoPostScript) {
  enum Action { kKey, kMenuRight, kMenuMiddle };
  struct {
    const char* name;
    const char* args;
    const char* viewer_args;
    double bounds[4];
    int width, height;
    Action action;
    const char* key;
    int status = 0;
    const char* err = "";
  } cases[] = {
      {"key q", kMaze, "-o a.ps b.ps -g", {72, 72, 540, 720}, 468, 648, kKey, "q"},
      {"key Q, -g first, sizes truncated",
       "-d 5 -x 100 350.7 -y 50 300 -u 4 4",
       "-g -o a.ps b.ps",
       {100, 50, 350.7, 300},
       250,
       250,
       kKey,
       "Q"},
      {"right-button menu",
       "-d 7 -x 300 -y 200 -t 5 4",
       "-o a.ps b.ps -g",
       {72, 72, 372, 272},
       300,
       200,
       kMenuRight,
       ""},
      {"middle-button menu",
       kMaze,
       "-o a.ps b.ps -g",
       {72, 72, 540, 720},
       468,
       648,
       kMenuMiddle,
       ""},
      // A point source that failed still fails the run that goes on to the
      // window.
      {"key q after a failed point source",
       kMaze,
       "-u 2 2 -o a.ps b.ps -g",
       {72, 72, 540, 720},
       468,
       648,
       kKey,
       "q",
       1,
       "Parameter out of range\nUniformGrid() failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_ = MakeScratchDir();
    window_.clear();
    std::copy(c.bounds, c.bounds + 4, bounds_);
    ASSERT_NO_FATAL_FAILURE(Open(c.args, c.viewer_args));
    std::map<std::string, int> g = Geometry(window_);
    EXPECT_EQ(g["WIDTH"], c.width);
    EXPECT_EQ(g["HEIGHT"], c.height);
    if (c.action == kKey) {
      Key(window_, c.key);
    } else {
      ASSERT_TRUE(ChooseMenuEntry(window_, c.action == kMenuRight ? 3 : 2, kQuit));
    }
    RunResult ended;
    ASSERT_TRUE(WaitRun(&child_, kWaitMs / 1000.0, &ended)) << "the viewer did not quit";
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.err, c.err);
    EXPECT_EQ(ended.out, "");
    for (const char* file : {"a.ps", "b.ps"}) {
      EXPECT_TRUE(FileExists(dir_ + "/" + file)) << file;
      EXPECT_EQ(ReadFile(dir_ + "/" + file), "") << file;
    }
  }
}

// Without a display server the toolkit gives up with one line and status 1
// before any window exists; the output files stay empty.
TEST(ViewerWithoutDisplay, OneLineAndFailureStatus) {
  const char* display = std::getenv("DISPLAY");
  std::string saved = display != nullptr ? display : "";
  setenv("DISPLAY", "", 1);
  std::string dir = MakeScratchDir();
  RunResult r = RunTrimazeBinary(SplitArgs("-d 42 -t 6 6 -o a.ps -g"), dir);
  if (display != nullptr)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
  EXPECT_TRUE(FileExists(dir + "/a.ps"));
  EXPECT_EQ(ReadFile(dir + "/a.ps"), "");
}

// Rectangles larger than the 1280 x 1024 screen: the window fits on it beside
// its position, keeps the rectangle's proportions and shows the whole maze,
// ends and outer walls included. The second once crashed the renderer.
TEST_F(ViewerTest, LargerThanTheScreenFitsWithTheWholeMazeInView) {
  struct {
    const char* args;
    double bounds[4];
  } cases[] = {
      {"-d 3 -x 0 4000 -y 0 3000 -u 16 12", {0, 0, 4000, 3000}},
      {"-d 3 -x 0 32767 -y 0 32767 -u 10 10", {0, 0, 32767, 32767}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    dir_ = MakeScratchDir();
    window_.clear();
    StopRun(&child_);
    std::copy(c.bounds, c.bounds + 4, bounds_);
    ASSERT_NO_FATAL_FAILURE(Open(c.args));
    std::map<std::string, int> g = Geometry(window_);
    EXPECT_LE(g["X"] + width_, 1280);
    EXPECT_LE(g["Y"] + height_, 1024);
    double aspect = (c.bounds[2] - c.bounds[0]) / (c.bounds[3] - c.bounds[1]);
    EXPECT_NEAR(width_, height_ * aspect, 1.5);
    EXPECT_GT(width_, 600);
    EXPECT_EQ(CheckFrame(first_, layout_, false), "");
    EXPECT_EQ(CheckWalls(first_, layout_), "");
    Vec green = Centroid(layout_.ends[1]);
    EXPECT_TRUE(ShowsAt(first_, green, kGreen));
  }
}

// Zoom and pan with the wheel, the keys, the menu and a drag; the picture
// must be where the view puts it each time, pixel for pixel in cells and
// background, and a click after zooming picks the cell under the pointer.
TEST_F(ViewerTest, ZoomAndPanMoveThePictureAndKeepTheRoute) {
  ASSERT_NO_FATAL_FAILURE(Open(kMaze));
  auto expect_view = [&](const View& v, bool route, const char* what) {
    SCOPED_TRACE(what);
    Layout want = MakeLayout(page_, v, width_, height_);
    // Checking a picture takes long, so each different one is checked once.
    Image checked, image;
    std::string problems = "no picture";
    WaitForFrame(
        window_,
        [&](const Image& i) {
          if (!SamePixels(i, checked)) {
            checked = i;
            problems = CheckFrame(i, want, route);
          }
          return problems.empty();
        },
        &image);
    EXPECT_EQ(problems, "");
    return want;
  };

  // The wheel zooms about the pointer: cells grow around it.
  Vec at = {150, 200};
  Shell("xdotool mousemove --window " + window_ + " 150 200 click 4 click 4");
  View two_steps = Zoomed(fit_, width_, height_, {at.x + 0.5, at.y + 0.5}, 1.25 * 1.25);
  expect_view(two_steps, false, "two wheel steps in");
  Shell("xdotool click 5");
  expect_view(Zoomed(fit_, width_, height_, {at.x + 0.5, at.y + 0.5}, 1.25), false,
              "one wheel step out");

  // The key 0 and the menu return to the first frame.
  Key(window_, "0");
  EXPECT_TRUE(ShowsAgain(first_)) << "key 0";
  Key(window_, "plus");
  expect_view(Zoomed(fit_, width_, height_, {width_ / 2.0, height_ / 2.0}, 1.25), false, "key +");
  Key(window_, "Left");
  View left =
      Moved(Zoomed(fit_, width_, height_, {width_ / 2.0, height_ / 2.0}, 1.25), width_ / 8.0, 0);
  expect_view(left, false, "arrow left");
  ASSERT_TRUE(ChooseMenuEntry(window_, 3, kFitWholeMaze));
  EXPECT_TRUE(ShowsAgain(first_)) << "menu entry Fit whole maze";

  // Zoomed in on the green cell, a click on it shows the route to it.
  Vec green = Centroid(layout_.ends[1]);
  Shell("xdotool mousemove --window " + window_ + " " + std::to_string(int(green.x)) + " " +
        std::to_string(int(green.y)) + " click 4 click 4 click 4");
  View zoomed = Zoomed(fit_, width_, height_, {int(green.x) + 0.5, int(green.y) + 0.5}, 1.953125);
  Layout near_green = expect_view(zoomed, false, "zoomed on green");
  ASSERT_NO_FATAL_FAILURE(ClickCell(window_, near_green.ends[1]));
  expect_view(zoomed, true, "route after a click on green");

  // A drag moves the picture with the pointer and selects nothing.
  Shell("xdotool mousemove --window " + window_ + " 200 300 mousedown 1 mousemove --window " +
        window_ + " 170 340 mouseup 1");
  expect_view(Moved(zoomed, -30, 40), true, "dragged");
}

// The key s shows the route from the red cell to the green one, whatever
// route a click shows, and hides it again.
TEST_F(ViewerTest, SolutionKeyShowsTheRouteToGreen) {
  ASSERT_NO_FATAL_FAILURE(Open(kMaze));
  Vec first_route = Centroid(layout_.route[0]);
  Key(window_, "s");
  Image solution;
  ASSERT_TRUE(WaitForFrame(
      window_, [&](const Image& i) { return ShowsAt(i, first_route, kPathBlue); }, &solution));
  EXPECT_EQ(CheckFrame(solution, layout_, true), "");
  // Clicking the red cell shows its own route, under the solution.
  ASSERT_NO_FATAL_FAILURE(ClickCell(window_, layout_.ends[0]));
  Pause(200);
  EXPECT_TRUE(ShowsAgain(solution));
  ASSERT_TRUE(ChooseMenuEntry(window_, 3, kSolution));
  EXPECT_TRUE(ShowsAgain(first_)) << "the menu entry should hide the solution";
}
