#include "maze/finished_maze.h"

#include <algorithm>
#include <new>

namespace {

// The cell across edge k of cell c when a passage leads there, else -1.
int32_t Through(const FinishedMaze& m, int32_t c, int k) {
  size_t i = static_cast<size_t>(c);
  return (m.open[i] & kOpenFlag[k]) ? m.neighbors[3 * i + k] : -1;
}

bool IsCell(const FinishedMaze& m, int32_t c) {
  return c >= 0 && static_cast<size_t>(c) < m.cells.size();
}

}  // namespace

void SearchRoutes(const FinishedMaze& maze, int32_t root, RouteTree* tree) {
  tree->parent.assign(maze.cells.size(), kUnreached);
  std::vector<int32_t> queue{root};
  tree->parent[root] = kRoot;
  for (size_t i = 0; i < queue.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      int32_t next = Through(maze, queue[i], k);
      if (next < 0 || tree->parent[next] != kUnreached) continue;
      tree->parent[next] = queue[i];
      queue.push_back(next);
    }
  }
}

void RouteTo(const RouteTree& tree, int32_t cell, std::vector<int32_t>* route) {
  route->clear();
  if (cell < 0 || static_cast<size_t>(cell) >= tree.parent.size() ||
      tree.parent[cell] == kUnreached)
    return;
  for (int32_t c = cell; c != kRoot; c = tree.parent[c]) route->push_back(c);
  std::reverse(route->begin(), route->end());
}

void RouteFrom(FinishedMaze* maze, int32_t cell, std::vector<int32_t>* route) {
  route->clear();
  if (!IsCell(*maze, maze->from)) return;
  if (maze->routes.parent.empty()) SearchRoutes(*maze, maze->from, &maze->routes);
  RouteTo(maze->routes, cell, route);
}

bool ShortestRoute(const FinishedMaze& maze, int32_t a, int32_t b, std::vector<int32_t>* route) {
  route->clear();
  if (!IsCell(maze, a) || !IsCell(maze, b)) return false;
  // Breadth first: the cells of one round do not wait for each other, so
  // their entries are fetched side by side. Each entry keeps the entry it
  // was reached from. In a perfect maze every passage was opened between two
  // cells not yet connected, on at most one edge of either, so the passages
  // form a tree: a search that never turns back along the passage it came by
  // visits no cell twice, and needs no mark of the cells it has seen. With
  // loops a cell once reached is not entered again, which makes the route a
  // shortest one.
  struct Reached {
    int32_t cell, from;  // from: an earlier entry, -1 for a
  };
  std::vector<uint8_t> seen(maze.loops ? maze.cells.size() : 0, 0);
  if (maze.loops) seen[a] = 1;
  std::vector<Reached> reached;
  reached.push_back({a, -1});
  size_t i = 0;
  for (; reached[i].cell != b; ++i) {
    int32_t cell = reached[i].cell;
    int32_t back = reached[i].from < 0 ? -1 : reached[reached[i].from].cell;
    for (int k = 0; k < 3; ++k) {
      int32_t next = Through(maze, cell, k);
      if (next < 0 || next == back) continue;
      if (maze.loops) {
        if (seen[next]) continue;
        seen[next] = 1;
      }
      __builtin_prefetch(&maze.neighbors[3 * static_cast<size_t>(next)]);
      reached.push_back({next, static_cast<int32_t>(i)});
    }
    if (i + 1 == reached.size()) return false;
  }
  for (int32_t e = static_cast<int32_t>(i); e >= 0; e = reached[e].from)
    route->push_back(reached[e].cell);
  std::reverse(route->begin(), route->end());
  return true;
}

int CountStats(const FinishedMaze& maze, MazeStats* out) {
  MazeStats stats;
  size_t n = maze.cells.size();
  stats.cells = static_cast<long long>(n);
  std::vector<uint8_t> on_route;
  try {
    on_route.assign(n, 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  for (int32_t c : maze.solution) on_route[c] = 1;
  stats.solution_cells = static_cast<long long>(maze.solution.size());
  for (size_t i = 0; i < n; ++i) {
    int32_t c = static_cast<int32_t>(i);
    int32_t p[3] = {Through(maze, c, 0), Through(maze, c, 1), Through(maze, c, 2)};
    int count = (p[0] >= 0) + (p[1] >= 0) + (p[2] >= 0);
    if (count == 1) ++stats.dead_ends;
    if (!on_route[i] || c == maze.goal) continue;
    for (int k = 0; k < 3; ++k)
      if (p[k] >= 0 && !on_route[p[k]]) {
        ++stats.decisions;
        break;
      }
  }
  *out = stats;
  return 0;
}
