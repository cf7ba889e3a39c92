// The routes from one cell to every cell it reaches: one breadth-first search
// over open passages records each cell's parent, and the route to any cell is
// walked up from it. In a perfect maze the route is the only one, the path
// MarkPath would mark; in a braided maze, with loops, it is a shortest one,
// the route MarkShortestPath marks (both search edges 0, 1, 2 in turn).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "maze/finished_maze.h"

// RouteTree, kRoot and kUnreached are the finished maze's.

// Searches from cells[root] over the passages of the given cells (their open
// bits and neighbours); a neighbour that is not in the list is not followed.
// The cells' serials hold their positions during the search and are restored
// before it returns, also when it throws bad_alloc. REQUIRES: root <
// cells.size() and fewer than 2^31 cells.
void SearchRoutes(const std::vector<Triangle*>& cells, size_t root, RouteTree* tree);

// Appends the route to cells[target] to *route, target first and root last;
// nothing when the search did not reach it.
void RouteTo(const RouteTree& tree, size_t target, std::vector<uint32_t>* route);
