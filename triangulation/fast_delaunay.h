// Delaunay insertion in O(n log n): the same triangulation, message for
// message and in the same tree order, as the straightforward insertion of
// delaunay.h, which searches the whole unbalanced tree for every point.
//
// The insertion steps are the same; what changes is the bookkeeping around
// them (fast_mesh.h): the triangles live in an arena until the end, point
// location walks the mesh (locate.h), and the order and shape of the
// unbalanced tree are kept in a balanced index (order_index.h). The result
// is handed over as the very tree, with the very lists, the straightforward
// insertion would have built.
#pragma once

#include <cstdint>

#include "core/progress.h"
#include "core/records.h"
#include "triangulation/triangle_tree.h"

// What the fast insertion did, for benchmarks.
struct FastStats {
  uint64_t located = 0;          // point locations
  uint64_t made = 0;             // triangles made
  uint64_t exhaustive = 0;       // locations that fell back to trying every triangle
  uint64_t walk_steps = 0;       // triangles crossed by the location walks
  uint64_t searched = 0;         // triangles examined around located points
  uint64_t searched_around = 0;  // walks that circled and were followed by a search
  uint64_t irregular_made = 0, irregular_peak = 0, wide_peak = 0;
  bool whole_tree = false;  // the input was out of range: the tree search ran
  bool folded = false;      // the mesh stopped being a simple disc
};

// Triangulate, as specified in delaunay.h; stats (when given) receives the
// counts above, progress (when given) the count of points tried.
int TriangulateFast(TriangleTree* tree, Point* points, const Bounds& bounds, FastStats* stats,
                    Progress* progress = nullptr);
