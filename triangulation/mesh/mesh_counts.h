// What the mesh store's insertion counts as it works, for the benchmark and
// the tests (the program itself includes triangulate.h alone): how points
// were located, how many triangles were made, and which paths were taken.
#pragma once

#include <cstdint>

#include "core/progress.h"
#include "core/records.h"
#include "triangulation/insertion.h"
#include "triangulation/triangle_tree.h"

// Kept by the mesh while the insertion runs.
struct MeshCounts {
  uint64_t located = 0, exhaustive = 0, walk_steps = 0, searched = 0, searched_around = 0;
  uint64_t made = 0;
};

// What the insertion did, once it has ended.
struct MeshStats {
  uint64_t located = 0;          // point locations
  uint64_t made = 0;             // triangles made
  uint64_t exhaustive = 0;       // locations that fell back to trying every triangle
  uint64_t walk_steps = 0;       // triangles crossed by the location walks
  uint64_t searched = 0;         // triangles examined around located points
  uint64_t searched_around = 0;  // walks that circled and were followed by a search
  uint64_t irregular_made = 0, irregular_peak = 0, wide_peak = 0;
  NearDrops dropped;        // points dropped near a vertex, by either store
  bool whole_tree = false;  // the input went to the tree store's insertion
  bool folded = false;      // the mesh stopped being a simple disc
};

// TriangulateHeld (triangulate.h), filling *stats (when given) with the
// counts above.
int TriangulateMeasured(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                        MeshStats* stats, HeldMessages* held = nullptr);
