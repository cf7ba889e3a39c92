// The cells' quality of a command line's maze: a histogram of every cell's
// smallest angle, the smallest angle among the cells away from the outline
// (no outer wall), and how far the outline strays from the cells' outer
// walls. Run on a shaped maze with --fill and on -r or -c at the same count
// to compare them.
//
//   trimaze_shape_quality -d 1 -x 0 4000 -y 0 4000 --shape heart --fill 100000
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/maze_run.h"
#include "app/output_file.h"
#include "app/run.h"
#include "bench/build_warning.h"
#include "shapes/outline.h"

namespace {

// Builds one maze, walks its triangles once and prints figures on them. The walk hands each cell
// to a callback that fills one Stats through a void pointer; the percentages and the smallest
// inner angle come from that. Given an outline, a second pass fits it to the bounds again and
// measures from points on it to the nearest outer wall, not from the walls back. Stats keeps
// pointers to the run's triangles, so the maze is freed only after both passes.
double SmallestAngle(const Triangle* t) {
  double smallest = 180;
  for (int k = 0; k < 3; ++k) {
    const Point* a = t->vertex[k];
    const Point* b = t->vertex[(k + 1) % 3];
    const Point* c = t->vertex[(k + 2) % 3];
    double ux = b->x - a->x, uy = b->y - a->y, wx = c->x - a->x, wy = c->y - a->y;
    // The absolute cross product makes the winding irrelevant, and atan2 needs no side lengths:
    // sides (1, 0) and (1, 1) give cross 1, dot 1 and so 45 degrees.
    double angle = std::atan2(std::fabs(ux * wy - uy * wx), ux * wx + uy * wy) * 180 / M_PI;
    smallest = std::min(smallest, angle);
  }
  return smallest;
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  // The projection of the point on the line, 0 at a and 1 at b. A segment of no length takes t =
  // 0, which gives the distance to a.
  double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
  // Beyond either end the nearest point is the end itself.
  t = std::max(0.0, std::min(1.0, t));
  double x = ax + t * dx - px, y = ay + t * dy - py;
  return std::sqrt(x * x + y * y);
}

struct Stats {
  std::vector<long> histogram = std::vector<long>(7, 0);  // below 10, 20, 30, 40, 50, 60, and 60
  long cells = 0, inner = 0;
  // With no inner cell these keep their starting values, so 180 at (0, 0) is printed.
  double inner_smallest = 180, where_x = 0, where_y = 0;
  std::vector<const Triangle*> outer;  // cells with an outer wall
};

}  // namespace

int main(int argc, char** argv) {
  WarnUnlessReleaseBuild();
  CommandLine config;
  if (AcceptCommandLine(argc, argv, &config, nullptr) != kParseRun) return 1;
  MazeRun run;
  int status = 0;
  if (MakeMaze(config, config.seed, nullptr, &run, &status) != 0) return 1;
  Stats s;
  ForEachTriangle(
      run.tree,
      [](Triangle* t, void* c) {
        Stats* st = static_cast<Stats*>(c);
        double a = SmallestAngle(t);
        ++st->cells;
        // An angle of 37.2 goes to index 3, the 30-40 column. An equilateral cell that rounding
        // leaves just below 60 counts under 50-60.
        ++st->histogram[std::min(6, static_cast<int>(a / 10))];
        bool outer = !t->neighbor[0] || !t->neighbor[1] || !t->neighbor[2];
        if (outer) {
          st->outer.push_back(t);
        } else {
          ++st->inner;
          if (a < st->inner_smallest) {
            st->inner_smallest = a;
            st->where_x = t->vertex[0]->x;
            st->where_y = t->vertex[0]->y;
          }
        }
      },
      &s);
  std::printf("cells %ld\nsmallest angle:", s.cells);
  const char* labels[] = {"<10", "10-20", "20-30", "30-40", "40-50", "50-60", "60"};
  for (int i = 0; i < 7; ++i)
    std::printf(" %s %.2f%%", labels[i], 100.0 * s.histogram[i] / std::max(1L, s.cells));
  // The first two columns hold what is below 20 degrees. As above, max(1, cells) keeps an empty
  // maze from dividing by zero.
  std::printf("\n20 degrees or more: %.2f%%\n",
              100.0 * (s.cells - s.histogram[0] - s.histogram[1]) / std::max(1L, s.cells));
  std::printf("away from the outline: %ld cells, smallest angle %.2f (at %.1f, %.1f)\n", s.inner,
              s.inner_smallest, s.where_x, s.where_y);
  if (config.outline != nullptr) {
    // The outline's vertices and edge midpoints against the outer walls.
    Outline fitted = FitOutline(*config.outline, config.bounds);
    std::vector<double> wall;  // x0 y0 x1 y1
    for (const Triangle* t : s.outer)
      for (int k = 0; k < 3; ++k)
        if (!t->neighbor[k]) {
          const Point* a = t->vertex[EdgeTable.first[k]];
          const Point* b = t->vertex[EdgeTable.second[k]];
          // Four numbers a wall, so the grid below can name a wall by the offset of its first
          // number.
          wall.insert(wall.end(), {a->x, a->y, b->x, b->y});
        }
    // A grid of the walls, for the nearest wall of each outline point.
    Bounds box = OutlineBox(fitted);
    double cell = std::max(box.maxx - box.minx, box.maxy - box.miny) / 256;
    // 256 squares along the longer side and one more at each end for what lies outside the box.
    std::vector<std::vector<size_t>> grid(258 * 258);
    auto at = [&](double v, double low) {
      // With low 0 and squares of 10, v = 25 gives 3. Values far outside are clamped into squares
      // 0 and 257.
      return std::max(0, std::min(257, static_cast<int>((v - low) / cell) + 1));
    };
    // A wall is entered in every square of its bounding rectangle, more than it crosses. The extra
    // entries cost time but can't change a minimum.
    for (size_t w = 0; w < wall.size(); w += 4)
      for (int gy = at(std::min(wall[w + 1], wall[w + 3]), box.miny);
           gy <= at(std::max(wall[w + 1], wall[w + 3]), box.miny); ++gy)
        for (int gx = at(std::min(wall[w], wall[w + 2]), box.minx);
             gx <= at(std::max(wall[w], wall[w + 2]), box.minx); ++gx)
          grid[gy * 258 + gx].push_back(w);
    double worst = 0, worst_x = 0, worst_y = 0;
    for (const auto& ring : fitted.rings)
      for (size_t i = 0; i < ring.size(); ++i) {
        const OutlinePoint& p = ring[i];
        const OutlinePoint& q = ring[(i + 1) % ring.size()];
        // The start and the midpoint of each edge; the end is the start of the next one, and the
        // modulo above closes the ring.
        for (double f : {0.0, 0.5}) {
          double px = p.x + (q.x - p.x) * f, py = p.y + (q.y - p.y) * f;
          double best = 1e300;
          // Here the squares up to reach - 1 away have been searched, so an unseen wall is at
          // least (reach - 1) squares off. With squares of 10 and best = 15, reach 2 still runs
          // (15 > 10) and reach 3 does not (15 < 20).
          for (int reach = 1; reach < 258 && best > (reach - 1) * cell; ++reach) {
            int cx = at(px, box.minx), cy = at(py, box.miny);
            for (int gy = std::max(0, cy - reach); gy <= std::min(257, cy + reach); ++gy)
              for (int gx = std::max(0, cx - reach); gx <= std::min(257, cx + reach); ++gx)
                for (size_t w : grid[gy * 258 + gx])
                  best = std::min(best, DistanceToSegment(px, py, wall[w], wall[w + 1], wall[w + 2],
                                                          wall[w + 3]));
          }
          if (best > worst) {
            worst = best;
            worst_x = px;
            worst_y = py;
          }
        }
      }
    // The side of an equilateral triangle with the average cell's area, sqrt(4 A / (n sqrt 3)):
    // 43.3 square units a cell give about 10.
    double spacing =
        std::sqrt(2 * OutlineArea(fitted) / std::max(1L, s.cells) * 2 / std::sqrt(3.0));
    std::printf(
        "outline to outer walls: at most %.2f units, at (%.1f, %.1f) (cell spacing about %.2f)\n",
        worst, worst_x, worst_y, spacing);
  }
  FreeMaze(&run);
  return 0;
}
