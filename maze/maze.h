// Maze construction: turns the finished triangulation into a maze whose cells
// are the triangles, carried in their neighbor and flags fields, and hands it
// back as one record (finished_maze.h) that the front ends read.
#pragma once

#include <cstddef>

#include "core/random.h"
#include "core/records.h"
#include "core/words.h"
#include "maze/carve_styles.h"
#include "maze/ends.h"
#include "maze/finished_maze.h"
#include "triangulation/triangle_tree.h"

// Thinner cells than this (in x or in y) are never chosen as start or goal.
constexpr double kThinCell = 5.0;

// Where an end of the maze goes. Only cells that are not thin compete (the
// first cell in in-order aside), unless no other cell passes: then every cell
// does.
enum class PlaceKind {
  kBottom,      // the lowest centroid; ties: the leftmost vertex 0
  kTop,         // the highest centroid; ties: the rightmost vertex 0
  kLeft,        // the smallest centroid abscissa; ties: the lowest vertex 0
  kRight,       // the largest centroid abscissa; ties: the highest vertex 0
  kBottomLeft,  // the centroid nearest that corner of the rectangle; ties: the first
  kBottomRight,
  kTopLeft,
  kTopRight,
  kPoint,  // the first cell that contains (x, y), else the nearest centroid
};

struct Place {
  PlaceKind kind;
  double x = 0, y = 0;  // kPoint's point, in drawing units
};

// The words of --carve and --start/--goal, in the order of their lists
// (the viewer's keys step through the carve styles in this order).
inline constexpr WordRow<CarveStyle> kCarveStyles[] = {
    {"sweep", CarveStyle::kSweep, nullptr, "classic", true},
    {"backtrack", CarveStyle::kBacktrack, "hard", "long corridors (hard)", false},
    {"prim", CarveStyle::kPrim, "easy", "many short dead ends (easy)", false},
    {"wilson", CarveStyle::kWilson, nullptr, "uniformly random", false},
};
inline constexpr WordRow<PlaceKind> kPlaces[] = {
    {"bottom", PlaceKind::kBottom, nullptr, "bottom", false},
    {"top", PlaceKind::kTop, nullptr, "top", false},
    {"left", PlaceKind::kLeft, nullptr, "left", false},
    {"right", PlaceKind::kRight, nullptr, "right", false},
    {"bottom-left", PlaceKind::kBottomLeft, nullptr, "bottom left", false},
    {"bottom-right", PlaceKind::kBottomRight, nullptr, "bottom right", false},
    {"top-left", PlaceKind::kTopLeft, nullptr, "top left", false},
    {"top-right", PlaceKind::kTopRight, nullptr, "top right", false},
};

struct MazeStyle {
  CarveStyle carve = CarveStyle::kSweep;
  Place start{PlaceKind::kBottom};
  Place goal{PlaceKind::kTop};
  Bounds rectangle = kDefaultBounds;  // whose corners the corner places mean
  // The share (0 to 1) of the dead ends to open into loops after carving;
  // above 0 the maze is no longer perfect and the route marked is a shortest
  // one.
  double braid = 0;
  // How the ends are shown, and whether a place was named for either (the
  // ends are then told apart by role whatever the style: EndsByRole).
  EndsStyle ends = EndsStyle::kCells;
  bool places_named = false;
};

// What CreateMaze returns when the places of start and goal name one cell.
constexpr int kSameEnds = 2;

// Links neighbours, picks the start and the goal at their places (FLAG_END on
// both, FLAG_GOAL on the goal too), carves the passages in style with values
// drawn from random, marks the solution (a shortest route from start to goal)
// with FLAG_MARK and gives every closed edge to one triangle to draw, and
// fills *maze with all of it (finished_maze.h; the openings, and which end
// is shown red, as style asks). Returns 0, or 1 on failure (fewer than 3
// triangles, memory exhausted, carving failed), or kSameEnds, with nothing
// carved, when places other than the default bottom and top choose one cell
// for both; *maze is then empty. A start and goal that are not connected is
// reported but is not a failure.
//
// The triangles' serial fields hold their positions in the working array
// while neighbours are linked, then each its carving's union-find root, as
// the records define; the route searches mark nothing in the records.
int CreateMaze(TriangleTree tree, Random* random, const MazeStyle& style, FinishedMaze* maze);

// True when open passages lead from t to target; then exactly the cells of
// that path, both ends included, carry FLAG_MARK. The search goes depth first
// over edges 0, 1, 2 and uses FLAG_MARK as its visited mark; it returns false
// at once for no triangle or a marked one.
bool MarkPath(Triangle* t, const Triangle* target);
