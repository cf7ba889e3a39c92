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

int TriangulateMeasured(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                        MeshStats* stats) {
  long written = 0;
  if (*tree == nullptr && MeshTakes(OuterRectangle(bounds))) {
    int result = TriangulateMesh(tree, points, bounds, progress, stats, &written);
    if (result != kMeshHandOver) return result;
  } else if (stats != nullptr) {
    *stats = MeshStats{};
  }
  if (stats != nullptr) stats->whole_tree = true;
  return TriangulateReferenceCounted(tree, points, bounds, progress, written,
                                     stats != nullptr ? &stats->dropped : nullptr);
}
