/*
 * Three thin entry points funnel into one routine that tries the mesh store first and runs the
 * tree store when the mesh is ruled out or hands over.
 */
#include "triangulation/triangulate.h"

#include "triangulation/insertion.h"
#include "triangulation/mesh/mesh_counts.h"
#include "triangulation/mesh/mesh_delaunay.h"
#include "triangulation/reference_delaunay.h"

int Triangulate(TriangleTree* tree, Point* points, const Bounds& bounds) {
  return TriangulateMeasured(tree, points, bounds, nullptr, nullptr);
}

int TriangulateCounted(TriangleTree* tree, Point* points, const Bounds& bounds,
                       Progress* progress) {
  return TriangulateMeasured(tree, points, bounds, progress, nullptr);
}

int TriangulateHeld(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                    HeldMessages* held) {
  return TriangulateMeasured(tree, points, bounds, progress, nullptr, held);
}

int TriangulateMeasured(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                        MeshStats* stats, HeldMessages* held) {
  long written = 0;
  // A tree that already holds triangles goes straight to the tree store, whatever its bounds.
  if (*tree == nullptr && MeshTakes(OuterRectangle(bounds))) {
    int result = TriangulateMesh(tree, points, bounds, progress, stats, &written, held);
    // Any other result is final, errors included.
    if (result != kMeshHandOver) return result;
    // The tree store lists the unplaced points again from the first.
    if (held != nullptr) held->unplaced.clear();
  } else if (stats != nullptr) {
    *stats = MeshStats{};
  }
  // Set after the reset above, which would overwrite it.
  if (stats != nullptr) stats->whole_tree = true;
  // written is still 0 here unless a mesh attempt changed it before handing over.
  return TriangulateReferenceCounted(tree, points, bounds, progress, written,
                                     stats != nullptr ? &stats->dropped : nullptr, held);
}
