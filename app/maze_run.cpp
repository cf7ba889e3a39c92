#include "app/maze_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/memory_limit.h"
#include "core/messages.h"
#include "core/point_list.h"
#include "maze/maze.h"
#include "maze/shape_cells.h"
#include "output/maze_drawing.h"
#include "points/fill.h"
#include "points/point_sources.h"
#include "triangulation/triangulate.h"

namespace {

// The triangulation's peak need per point, measured at a million points of
// a grid (the worst of the point sources): 96 bytes beyond the points.
constexpr double kTriangulationBytesPerPoint = 96;

long long CountPoints(const Point* p) {
  long long n = 0;
  for (; p != nullptr; p = p->next) ++n;
  return n;
}

// Triangulates, unless the points are more than the memory left can
// triangulate: then it fails at once, where the work would end in a kill or
// in minutes of swapping. The messages go to held, when given.
int TriangulateIfItFits(MazeRun* run, Progress* progress, HeldMessages* held = nullptr) {
  long long n = CountPoints(run->points);
  if (!MemoryFits(n * kTriangulationBytesPerPoint)) return 1;
  SetProgressStage(progress, "triangulating", "points", n);
  if (held == nullptr) return TriangulateCounted(&run->tree, run->points, run->bounds, progress);
  return TriangulateHeld(&run->tree, run->points, run->bounds, progress, held);
}

// Writes the messages a triangulation held, as it would have written them.
void WriteHeld(const HeldMessages& held, Progress* progress) {
  std::fputs(held.lines.c_str(), MessageStream());
  if (held.dense.empty()) return;
  if (MessageStream() == stderr)
    WriteAboveProgress(progress, held.dense);
  else
    std::fputs(held.dense.c_str(), MessageStream());
}

// The points of the fills among unplaced.
std::vector<Point*> FillPointsAmong(const std::vector<const Point*>& unplaced,
                                    const std::vector<FillRun>& fills) {
  std::vector<const Point*> sought(unplaced);
  std::sort(sought.begin(), sought.end(), std::less<const Point*>());
  std::vector<Point*> found;
  for (const FillRun& fill : fills)
    for (Point* p = fill.newest; p != fill.older && p != nullptr; p = p->next)
      if (std::binary_search(sought.begin(), sought.end(), p, std::less<const Point*>()))
        found.push_back(p);
  return found;
}

// How far a fill point no triangle held is moved across its vertical line:
// the fill keeps x on a lattice, so a point may lie exactly on the edge
// between two later ones of the same x, where the location test's rounding
// misses it on both sides. A two-to-the-22nd part of the least spacing
// takes it off the edge by far more than that rounding, and leaves the
// fill's spacing as it was for every figure a page prints.
constexpr double kFillNudge = kMinFillSpacing / (1 << 22);

// Moves each of the points off its vertical line, to the side where the
// fills' other points stay kMinFillSpacing away (the right one when both
// do, or when neither does). One walk over the fills, each of their points
// measured against the moved points whose x lies within reach of its own.
void NudgeFillPoints(std::vector<Point*> points, const std::vector<FillRun>& fills) {
  auto by_x = [](const Point* a, double x) { return a->x < x; };
  std::sort(points.begin(), points.end(),
            [](const Point* a, const Point* b) { return a->x < b->x; });
  const size_t n = points.size();
  std::vector<double> right(n), left(n), right_least(n, HUGE_VAL), left_least(n, HUGE_VAL);
  for (size_t k = 0; k < n; ++k) {
    const double x = points[k]->x;
    right[k] = x + kFillNudge;
    left[k] = x - kFillNudge;
    if (right[k] == x) right[k] = std::nextafter(x, HUGE_VAL);
    if (left[k] == x) left[k] = std::nextafter(x, -HUGE_VAL);
  }
  for (const FillRun& fill : fills)
    for (const Point* q = fill.newest; q != fill.older && q != nullptr; q = q->next) {
      // Reach: the spacing and the nudge, with room for the rounding.
      const double reach = 2 * (kMinFillSpacing + kFillNudge);
      auto from = std::lower_bound(points.begin(), points.end(), q->x - reach, by_x);
      for (auto at = from; at != points.end() && (*at)->x <= q->x + reach; ++at) {
        if (*at == q) continue;
        size_t k = static_cast<size_t>(at - points.begin());
        double dy = q->y - (*at)->y, dr = q->x - right[k], dl = q->x - left[k];
        right_least[k] = std::min(right_least[k], dr * dr + dy * dy);
        left_least[k] = std::min(left_least[k], dl * dl + dy * dy);
      }
    }
  const double spacing2 = kMinFillSpacing * kMinFillSpacing;
  for (size_t k = 0; k < n; ++k) {
    bool left_keeps = right_least[k] < spacing2 && left_least[k] >= spacing2;
    points[k]->x = left_keeps ? left[k] : right[k];
  }
}

// Triangulates the run's points. When a fill's points were dropped for want
// of an enclosing triangle, it moves them off their line (NudgeFillPoints)
// and triangulates again from the same points; only the second attempt's
// messages are written, the first one's being held until it is known that
// none is needed.
int TriangulateRun(MazeRun* run, Progress* progress, const std::vector<FillRun>& fills) {
  if (fills.empty()) return TriangulateIfItFits(run, progress);
  HeldMessages held;
  int result = TriangulateIfItFits(run, progress, &held);
  std::vector<Point*> moved;
  if (result == 0 && !held.unplaced.empty()) moved = FillPointsAmong(held.unplaced, fills);
  if (moved.empty()) {
    WriteHeld(held, progress);
    return result;
  }
  FreeTriangles(&run->tree);
  NudgeFillPoints(moved, fills);
  return TriangulateIfItFits(run, progress);
}

// A word as a POSIX shell reads it back: bare when it is made of harmless
// characters, else in single quotes.
std::string ShellWord(const std::string& word) {
  const char kPlain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=.,/:@%";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and opens them
  // again: a'b becomes 'a'\''b'. An empty word becomes '' and so keeps its place as an argument.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A share as a percentage of two figures ("3.1%"), and the smallest
// shares as under a hundredth of one.
std::string Percent(double share) {
  if (share * 100 < 0.01) return "under 0.01%";
  char text[32];
  std::snprintf(text, sizeof text, share * 100 < 10 ? "%.2g%%" : "%.0f%%", share * 100);
  return text;
}

// The box a page fits: the drawing's, or on paper a shape's drawn extent
// (its cells' vertices), so that the shape and not its rectangle fills the
// paper.
Bounds PageBox(const CommandLine& config, const Drawing& drawing) {
  if (config.outline == nullptr || !config.page.paper || drawing.x.empty()) return drawing.box;
  Bounds box = {drawing.x[0], drawing.y[0], drawing.x[0], drawing.y[0]};
  for (size_t k = 1; k < drawing.x.size(); ++k) {
    box.minx = std::min(box.minx, drawing.x[k]);
    box.maxx = std::max(box.maxx, drawing.x[k]);
    box.miny = std::min(box.miny, drawing.y[k]);
    box.maxy = std::max(box.maxy, drawing.y[k]);
  }
  if (!(box.maxx > box.minx && box.maxy > box.miny)) return drawing.box;
  return box;
}

// Shapes within this share of as tall as wide keep the paper as named.
constexpr double kSquareShare = 0.01;

// The page options for the drawing: on paper, a shape holds the paper the
// way up that fits its outline best, decided on the outline (its drawn
// extent, a sample of it, may lean either way by a few points); one as
// tall as wide takes the paper as named (portrait for the named papers).
PageOptions ShapePage(const CommandLine& config) {
  PageOptions page = config.page;
  if (config.outline == nullptr || !page.paper || page.turn != PaperTurn::kEither) return page;
  Bounds box = config.outline->keep_aspect ? OutlineBox(*config.outline) : config.bounds;
  double w = box.maxx - box.minx, h = box.maxy - box.miny;
  page.turn = PaperTurn::kPortrait;  // held as it stands
  if (!(w > 0 && h > 0) || std::fabs(w / h - 1) < kSquareShare) return page;
  if (LayOutPage(config.page, box).width != page.paper_width) {
    std::swap(page.paper_width, page.paper_height);
    page.turn = PaperTurn::kLandscape;
  }
  return page;
}

}  // namespace

int MakeMaze(const CommandLine& config, uint32_t seed, Progress* progress, MazeRun* run,
             int* status) {
  SeedRandom(&run->random, seed);
  run->bounds = config.bounds;
  // The outline sits in the rectangle as the command line gives it, before
  // any point source widens it.
  ShapeArea shape;
  if (config.outline != nullptr) {
    shape.outline = FitOutline(*config.outline, config.bounds);
    IndexOutline(shape.outline, &shape.index);
    if (config.outline->pieces_left_out > 0) {
      size_t n = config.outline->pieces_left_out;
      std::fprintf(MessageStream(),
                   "The silhouette falls into pieces: kept the largest, left out %zu other "
                   "piece%s (%s of its area); another --threshold may join or drop them\n",
                   n, n == 1 ? "" : "s", Percent(config.outline->share_left_out).c_str());
    }
  }
  const ShapeArea* area = config.outline != nullptr ? &shape : nullptr;
  SetProgressStage(progress, "adding points");
  // Each stage that goes on marks its messages (warnings, or a point
  // source's failure); a stage that ends the maze leaves its own unmarked.
  std::vector<FillRun> fills;
  if (RunPointSources(config.sources, &run->random, &run->points, &run->bounds, area,
                      &run->failed_sources, &fills) != 0)
    *status = 1;
  MarkMessages(*status != 0);
  if (TriangulateRun(run, progress, fills) != 0) {
    std::fputs("Not enough memory\n", MessageStream());
    *status = 1;
    return 1;
  }
  if (area != nullptr) {
    size_t left_out, pieces;
    if (KeepShapeCells(&run->tree, area->index, &left_out, &pieces) != 0) {
      std::fputs("Not enough memory\n", MessageStream());
      *status = 1;
      return 1;
    }
    if (left_out > 0)
      std::fprintf(MessageStream(),
                   "The shape falls into pieces: kept the largest, left out %zu cells of %zu "
                   "other piece%s\n",
                   left_out, pieces, pieces == 1 ? "" : "s");
  }
  MarkMessages(false);
  SetProgressStage(progress, "making the maze");
  MazeStyle style = config.maze;
  style.rectangle = run->bounds;
  style.ends = config.ends;
  style.places_named = config.start_given || config.goal_given;
  run->before_carving = run->random;
  run->style = style;
  int made = CreateMaze(run->tree, &run->random, style, &run->maze);
  if (made == 0 && config.stats != StatsForm::kNone && CountStats(run->maze, &run->stats) != 0)
    made = 1;
  if (made == kSameEnds) {
    std::fputs(
        "The start and the goal are the same cell of this maze; choose another --start "
        "or --goal\n",
        MessageStream());
    *status = 1;
    return 1;
  }
  if (made != 0) {
    std::fputs("Error creating maze\n", MessageStream());
    *status = 1;
    return 1;
  }
  MarkMessages(false);
  return 0;
}

void FreeMaze(MazeRun* run) {
  run->maze = FinishedMaze();
  FreeTriangles(&run->tree);
  FreePoints(&run->points);
}

std::string Recipe(const CommandLine& config, uint32_t seed, int count) {
  std::string recipe = "trimaze -d " + std::to_string(seed);
  if (count > 1) recipe += " --count " + std::to_string(count);
  for (const std::string& word : config.shape) recipe += " " + ShellWord(word);
  return recipe;
}

std::string StatsLine(StatsForm form, int number, uint32_t seed, const MazeStats& stats) {
  // The cast avoids integer division: 50 of 200 cells give 0.25, printed as 25.0% in the text
  // form. No cells give 0 instead of a division by zero.
  double share = stats.cells > 0
                     ? static_cast<double>(stats.solution_cells) / static_cast<double>(stats.cells)
                     : 0;
  char line[320];
  if (form == StatsForm::kJson)
    std::snprintf(line, sizeof line,
                  "{\"maze\": %d, \"seed\": %u, \"cells\": %lld, \"dead_ends\": %lld, "
                  "\"solution_cells\": %lld, \"decisions\": %lld, \"solution_share\": %.6g}\n",
                  number, static_cast<unsigned>(seed), stats.cells, stats.dead_ends,
                  stats.solution_cells, stats.decisions, share);
  else
    std::snprintf(line, sizeof line,
                  "Maze %d, seed %u: %lld cells, %lld dead ends, a solution of %lld cells "
                  "(%.1f%% of all) with %lld decisions\n",
                  number, static_cast<unsigned>(seed), stats.cells, stats.dead_ends,
                  stats.solution_cells, 100 * share, stats.decisions);
  return line;
}

std::string Caption(int number, uint32_t seed) {
  // The escapes are the UTF-8 bytes of a middle dot.
  return "Maze " + std::to_string(number) + " \xC2\xB7 seed " + std::to_string(seed);
}

int MakePages(const CommandLine& config, const MazeRun& run, uint32_t seed,
              const std::string& caption, Pages* pages) {
  if (BuildDrawing(run.maze, run.points, run.bounds, &pages->drawing, config.label) != 0) {
    std::fputs("Out of memory\n", MessageStream());
    return 1;
  }
  pages->drawing.caption = caption;
  pages->layout = LayOutPage(ShapePage(config), PageBox(config, pages->drawing));
  pages->dpi = config.page.dpi;
  pages->recipe = Recipe(config, seed);
  return 0;
}
