// Delaunay insertion in O(n log n): the same triangulation, message for
// message and in the same tree order, as the insertion by the definition
// (reference_delaunay.h), which searches the whole unbalanced tree for every
// point.
//
// The insertion steps are the same; what changes is the bookkeeping around
// them (fast_mesh.h): the triangles live in an arena until the end, point
// location walks the mesh (locate.h), and the order and shape of the
// unbalanced tree are kept in a balanced index (order_index.h). The result
// is handed over as the very tree, with the very lists, the insertion by the
// definition would have built.
//
// Not every input is taken; Triangulate (triangulate.h) gives the others to
// the reference insertion, which is the definition and takes any input:
// - an outer rectangle with a coordinate beyond 2^300 in magnitude
//   (FastPathTakes): the mesh's error bounds multiply coordinate
//   differences, which could overflow there;
// - an outer rectangle too thin for its own two triangles (a range inverted
//   by twice the margin, say): there is no mesh to walk;
// - a point beyond 2^300 that would become a vertex (TriangulateFast returns
//   kFastHandOver): only the rounding of a sliver can let a point that far
//   out into a triangle, so the run starts again on the reference.
// All three need coordinates or ranges no drawing uses. Handling them on the
// fast path (error bounds scaled for such coordinates) was not built, so its
// cost was not measured. The reference is quadratic in the points it
// inserts: on a rectangle beyond 2^300 its own arithmetic overflows and it
// inserts none (10,000 random points: 0.03 s), while the third case starts
// the whole run again.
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
  bool whole_tree = false;  // the input went to the tree search
  bool folded = false;      // the mesh stopped being a simple disc
};

// True for a coordinate the mesh's bookkeeping takes.
bool InFastRange(double v);

// True when the fast insertion takes the outer rectangle outer.
bool FastPathTakes(const Bounds& outer);

// TriangulateFast's result when a point beyond range would become a vertex.
constexpr int kFastHandOver = 2;

// Triangulate (triangulate.h) for an outer rectangle FastPathTakes; stats
// (when given) receives the counts above, progress (when given) the count
// of points tried. Returns 0, or 1 when memory is exhausted, or
// kFastHandOver with *written the number of messages written so far; in
// both of the latter cases *tree is left empty and the points as they came.
// REQUIRES: *tree is empty; FastPathTakes(OuterRectangle(bounds)).
int TriangulateFast(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                    FastStats* stats, long* written);
