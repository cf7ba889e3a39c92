// Maze construction: turns the finished triangulation into a maze whose cells
// are the triangles, carried entirely in their neighbor and flags fields.
#pragma once

#include <cstddef>

#include "core/random.h"
#include "core/words.h"
#include "core/records.h"
#include "triangulation/triangle_tree.h"

// Thinner cells than this (in x or in y) are never chosen as start or goal.
constexpr double kThinCell = 5.0;

// How the passages are carved. Every style makes a perfect maze (one route
// between any two cells) from the run's random generator alone, so a seed
// reproduces it:
enum class CarveStyle {
  kSweep,      // sweeps of random joins between components (the classic carving)
  kBacktrack,  // depth-first growth: long winding corridors, few branches
  kPrim,       // growth from a random frontier cell: many short dead ends
  kWilson,     // loop-erased random walks: a uniformly random spanning tree
};

// Where an end of the maze goes. Only cells that are not thin compete (the
// first cell in in-order aside), unless no other cell passes: then every cell
// does.
enum class PlaceKind {
  kBottom,       // the lowest centroid; ties: the leftmost vertex 0
  kTop,          // the highest centroid; ties: the rightmost vertex 0
  kLeft,         // the smallest centroid abscissa; ties: the lowest vertex 0
  kRight,        // the largest centroid abscissa; ties: the highest vertex 0
  kBottomLeft,   // the centroid nearest that corner of the rectangle; ties: the first
  kBottomRight,
  kTopLeft,
  kTopRight,
  kPoint,        // the first cell that contains (x, y), else the nearest centroid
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
};

// What a finished maze is like, as a puzzle.
struct MazeStats {
  long long cells = 0;
  long long dead_ends = 0;       // cells with exactly one passage
  long long solution_cells = 0;  // cells of the marked route, both ends counted
  long long decisions = 0;       // route cells, the goal aside, with a passage off the route
};

// What CreateMaze returns when the places of start and goal name one cell.
constexpr int kSameEnds = 2;

// Links neighbours, picks the start and the goal at their places (FLAG_END on
// both, FLAG_GOAL on the goal too),
// carves the passages in style with values drawn from random, marks the route between them with
// FLAG_MARK and gives every closed edge to one triangle to draw; fills *stats when given. Returns
// 0, or 1 on failure (fewer than 3 triangles, memory exhausted, carving failed), or kSameEnds,
// with nothing carved, when places other than the default bottom and top choose one cell for
// both. A start and goal that are not connected is reported but is not a failure.
int CreateMaze(TriangleTree tree, Random* random, const MazeStyle& style = MazeStyle{},
               MazeStats* stats = nullptr);

// The edge of an end cell that is left open towards the outside when the
// ends are shown as openings: its first edge, in edge order, with a wall and
// no neighbour (on the outer boundary); -1 when it has none.
int OpeningEdge(const Triangle* t);

// True when open passages lead from t to target; then exactly the cells of
// that path, both ends included, carry FLAG_MARK. The search goes depth first
// over edges 0, 1, 2 and uses FLAG_MARK as its visited mark; it returns false
// at once for no triangle or a marked one.
bool MarkPath(Triangle* t, const Triangle* target);

// Like MarkPath, but breadth first: the cells of a shortest route from t to
// target keep FLAG_MARK (the same route as MarkPath's where the passages form
// a tree), and a maze with loops costs no more than one visit of each cell.
// Returns false, marking nothing, when t is none or target is not reached.
// REQUIRES: no cell carries FLAG_MARK. May throw bad_alloc.
bool MarkShortestPath(Triangle* t, const Triangle* target);
