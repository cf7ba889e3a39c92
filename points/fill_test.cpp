// The even fill on its own: over built-in shapes and the rectangle, about
// the count asked, every point inside, the outline's points first and on it,
// no two closer than the spacing allows, no spot of the area far from a
// point, the same points from the same seed; and its two messages.
#include "points/fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/point_list.h"

namespace {

struct XY {
  double x, y;
};

// Oldest first: the order the fill made them in.
std::vector<XY> Made(const Point* list) {
  std::vector<XY> points;
  for (const Point* p = list; p != nullptr; p = p->next) points.push_back({p->x, p->y});
  std::reverse(points.begin(), points.end());
  return points;
}

double DistanceToOutline(const Outline& outline, double x, double y) {
  double best = 1e300;
  for (const auto& ring : outline.rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      const OutlinePoint& a = ring[i];
      const OutlinePoint& b = ring[(i + 1) % ring.size()];
      double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
      double t = l2 > 0 ? std::fmax(0, std::fmin(1, ((x - a.x) * dx + (y - a.y) * dy) / l2)) : 0;
      best = std::fmin(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
  return best;
}

// The points in squares of side cell, for the nearest point to a spot.
struct Near {
  double minx, miny, cell;
  int columns, rows;
  std::vector<std::vector<XY>> squares;
  Near(const std::vector<XY>& points, const Bounds& box, double side)
      : minx(box.minx), miny(box.miny), cell(side) {
    columns = static_cast<int>((box.maxx - box.minx) / cell) + 1;
    rows = static_cast<int>((box.maxy - box.miny) / cell) + 1;
    squares.resize(static_cast<size_t>(columns) * rows);
    for (const XY& p : points) squares[Square(p.x, p.y)].push_back(p);
  }
  size_t Square(double x, double y) const {
    int c = std::clamp(static_cast<int>((x - minx) / cell), 0, columns - 1);
    int r = std::clamp(static_cast<int>((y - miny) / cell), 0, rows - 1);
    return static_cast<size_t>(r) * columns + c;
  }
  // The distance from (x, y) to the nearest point within a square of it
  // (infinity when none is that near), skipping the point at (x, y) itself.
  double Nearest(double x, double y, bool skip_self) const {
    double best = INFINITY;
    int c = std::clamp(static_cast<int>((x - minx) / cell), 0, columns - 1);
    int r = std::clamp(static_cast<int>((y - miny) / cell), 0, rows - 1);
    for (int j = std::max(0, r - 1); j <= std::min(rows - 1, r + 1); ++j)
      for (int i = std::max(0, c - 1); i <= std::min(columns - 1, c + 1); ++i)
        for (const XY& p : squares[static_cast<size_t>(j) * columns + i]) {
          if (skip_self && p.x == x && p.y == y) continue;
          best = std::fmin(best, std::hypot(p.x - x, p.y - y));
        }
    return best;
  }
};

}  // namespace

TEST(Fill, SpreadsEvenlyOverTheOutline) {
  struct {
    const char* shape;  // a built-in fitted into the default rectangle; none: the rectangle
    int count;
  } cases[] = {{"circle", 2000}, {"ring", 3000},  {"star", 1500},
               {"heart", 2500},  {nullptr, 2000}, {nullptr, 400}};
  for (const auto& c : cases) {
    const char* name = c.shape != nullptr ? c.shape : "the rectangle";
    Bounds bounds = kDefaultBounds;
    Outline outline;
    if (c.shape != nullptr) {
      ASSERT_EQ(BuiltInOutline(c.shape, &outline), 0);
      outline = FitOutline(outline, bounds);
    } else {
      outline.rings.push_back({{bounds.minx, bounds.miny},
                               {bounds.maxx, bounds.miny},
                               {bounds.maxx, bounds.maxy},
                               {bounds.minx, bounds.maxy}});
    }
    OutlineIndex index;
    IndexOutline(outline, &index);
    Random random;
    SeedRandom(&random, 5);
    Point* list = nullptr;
    ASSERT_EQ(
        FillGrid(&list, &bounds, c.count, c.shape != nullptr ? &outline : nullptr, &index, &random),
        0)
        << name;
    EXPECT_EQ(bounds.minx, kDefaultBounds.minx) << name;
    EXPECT_EQ(bounds.maxy, kDefaultBounds.maxy) << name;
    std::vector<XY> points = Made(list);
    EXPECT_GT(points.size(), c.count * 0.9) << name;
    EXPECT_LT(points.size(), c.count * 1.25) << name;

    const double spacing = std::sqrt(0.6 * OutlineArea(outline) / c.count);
    // The outline's points come first, on it, about a spacing apart.
    size_t on_outline = 0;
    while (on_outline < points.size() &&
           DistanceToOutline(outline, points[on_outline].x, points[on_outline].y) < 1e-9)
      ++on_outline;
    EXPECT_GT(on_outline, 0.9 * OutlineLength(outline) / spacing) << name;
    EXPECT_LT(on_outline, 1.1 * OutlineLength(outline) / spacing + 10) << name;
    for (size_t i = on_outline; i < points.size(); ++i)
      ASSERT_TRUE(InsideOutline(index, points[i].x, points[i].y))
          << name << ": " << points[i].x << " " << points[i].y;

    // No two closer than the spacing, but on the outline, where they keep
    // half of it; and no spot of the area farther than one and a half
    // spacings from a point (1.3 measured).
    Bounds box = OutlineBox(outline);
    Near near(points, box, 2 * spacing);
    for (size_t i = 0; i < points.size(); ++i) {
      double d = near.Nearest(points[i].x, points[i].y, true);
      ASSERT_GE(d, (i < on_outline ? 0.5 : 1.0) * spacing - 1e-9) << name << " point " << i;
      ASSERT_GE(d, kMinFillSpacing) << name << " point " << i;
    }
    for (double y = box.miny + 0.5; y < box.maxy; y += spacing / 3)
      for (double x = box.minx + 0.5; x < box.maxx; x += spacing / 3)
        if (InsideOutline(index, x, y)) {
          ASSERT_LE(near.Nearest(x, y, false), 1.5 * spacing)
              << name << ": a gap at " << x << " " << y;
        }

    // The same seed, the same points; another seed, others.
    for (uint32_t seed : {5u, 6u}) {
      SeedRandom(&random, seed);
      Point* again = nullptr;
      ASSERT_EQ(FillGrid(&again, &bounds, c.count, c.shape != nullptr ? &outline : nullptr, &index,
                         &random),
                0);
      std::vector<XY> other = Made(again);
      bool same = other.size() == points.size() &&
                  std::equal(other.begin(), other.end(), points.begin(),
                             [](const XY& a, const XY& b) { return a.x == b.x && a.y == b.y; });
      EXPECT_EQ(same, seed == 5u) << name << " seed " << seed;
      FreePoints(&again);
    }
    FreePoints(&list);
  }
}

TEST(Fill, MessagesForCountsOutOfReach) {
  struct {
    const char* name;
    int count;
    int status;
    std::string message;
    bool points;  // whether it adds any
  } cases[] = {
      {"too few", 2, 1, "Parameter out of range\n", false},
      {"none", 0, 1, "Parameter out of range\n", false},
      {"negative", -5, 1, "Parameter out of range\n", false},
      {"closer than 4 units", 100000, 0,
       "Fill: 100000 points would come closer than 4 units; making about 11372\n", true},
  };
  for (const auto& c : cases) {
    Bounds bounds = kDefaultBounds;
    Random random;
    SeedRandom(&random, 1);
    Point* list = nullptr;
    MessageCapture capture;
    ASSERT_EQ(StartCapture(&capture), 0);
    int status = FillGrid(&list, &bounds, c.count, nullptr, nullptr, &random);
    std::string message = FinishCapture(&capture);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(list != nullptr, c.points) << c.name;
    FreePoints(&list);
  }
}
