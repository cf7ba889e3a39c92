// The finished maze as one record, made by CreateMaze (maze.h) and read by
// every front end (the drawing, the window, the web page, --stats): the
// cells in in-order, their neighbours and passages by index, the ends by
// role and as they are shown, the walls each cell draws, and the solution.
// Nothing here is derived from the tree again; the routes are searched over
// the record's own arrays, so no field of the triangles is borrowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "maze/ends.h"

// An end cell's gap in the outer wall (EndsStyle::kOpenings): the edge left
// without its wall.
struct Opening {
  int32_t cell;
  int edge;
};

// The routes from one cell to every cell it reaches, as the breadth-first
// search over open passages (edges 0, 1, 2 in turn) finds them: per cell,
// the cell before it on its route, kRoot for the root and kUnreached for
// cells the search never met. In a perfect maze each route is the only
// one; in a braided maze, with loops, it is a shortest one.
struct RouteTree {
  std::vector<int32_t> parent;  // empty until searched
};

constexpr int32_t kRoot = -1;
constexpr int32_t kUnreached = -2;

struct FinishedMaze {
  // Cell i is cells[i]: the triangles in in-order, the working array of
  // maze construction.
  std::vector<Triangle*> cells;
  // The cell across edge k of cell i is neighbors[3 * i + k], -1 for none.
  std::vector<int32_t> neighbors;
  // The FLAG_OPEN bits of each cell's passages, and the FLAG_WALL bits of
  // the walls it draws: each closed edge is drawn by one of its cells, and
  // the openings are left out.
  std::vector<uint8_t> open;
  std::vector<uint8_t> walls;
  bool loops = false;  // braided: the passages form loops, routes are shortest ones

  // The ends by role: one cell for both when every cell but the first is
  // too thin to be an end.
  int32_t start = -1, goal = -1;
  EndsStyle ends = EndsStyle::kCells;
  bool by_role = false;  // EndsByRole: the ends are told apart by role
  // The ends as the window and the web page show them: routes begin at
  // `from`, painted red, and `to` is the other end, painted green (-1 when
  // start and goal are one cell). Start and goal when the ends are told
  // apart by role; otherwise the end first in in-order, then the other.
  int32_t from = -1, to = -1;
  std::vector<Opening> openings;  // kOpenings: the start's, then the goal's

  // The solution: the cells from start to goal, both included, in route
  // order; empty when no passages join them.
  std::vector<int32_t> solution;

  // The routes from `from`, searched when first asked for (RouteFrom).
  RouteTree routes;
};

// Whether cell i is an end cell.
inline bool IsEnd(const FinishedMaze& m, size_t i) {
  return static_cast<int32_t>(i) == m.start || static_cast<int32_t>(i) == m.goal;
}

// Whether cell i is painted as the goal, apart from the start (green on the
// pages): with the ends coloured, the goal.
inline bool IsGreenEnd(const FinishedMaze& m, size_t i) {
  return m.ends != EndsStyle::kCells && static_cast<int32_t>(i) == m.goal;
}

// Searches the routes from cell root over the passages into *tree.
// REQUIRES: root is a cell of maze. May throw bad_alloc.
void SearchRoutes(const FinishedMaze& maze, int32_t root, RouteTree* tree);

// Sets *route to the route to cell read off tree, its root first and cell
// last; empty when the search did not reach cell (or cell is no cell).
// May throw bad_alloc.
void RouteTo(const RouteTree& tree, int32_t cell, std::vector<int32_t>* route);

// Sets *route to the route from the maze's `from` end to cell, as RouteTo
// reads it off maze->routes, which the first call searches (SearchRoutes).
// May throw bad_alloc.
void RouteFrom(FinishedMaze* maze, int32_t cell, std::vector<int32_t>* route);

// Sets *route to a shortest route from cell a to cell b, a first: the one
// a breadth-first search from a over the passages (edges 0, 1, 2 in turn)
// meets first, which in a perfect maze is the only one. Returns false, with
// *route empty, when the passages do not join them (or either is no cell).
// Allocates only beside the record. May throw bad_alloc.
bool ShortestRoute(const FinishedMaze& maze, int32_t a, int32_t b, std::vector<int32_t>* route);

// What a finished maze is like, as a puzzle.
struct MazeStats {
  long long cells = 0;
  long long dead_ends = 0;       // cells with exactly one passage
  long long solution_cells = 0;  // cells of the solution, both ends counted
  long long decisions = 0;       // solution cells, the goal aside, with a passage off the route
};

// Fills *stats with the figures of maze. Returns 0, or 1 when memory is
// exhausted (*stats unspecified).
int CountStats(const FinishedMaze& maze, MazeStats* stats);
