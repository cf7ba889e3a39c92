#include "triangulation/triangulate.h"

#include "triangulation/insertion_rules.h"
#include "triangulation/reference_delaunay.h"

int Triangulate(TriangleTree* tree, Point* points, const Bounds& bounds) {
  return TriangulateCounted(tree, points, bounds, nullptr);
}

int TriangulateCounted(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                       FastStats* stats) {
  long written = 0;
  if (*tree == nullptr && FastPathTakes(OuterRectangle(bounds))) {
    int result = TriangulateFast(tree, points, bounds, progress, stats, &written);
    if (result != kFastHandOver) return result;
  } else if (stats != nullptr) {
    *stats = FastStats{};
  }
  if (stats != nullptr) stats->whole_tree = true;
  return TriangulateReferenceCounted(tree, points, bounds, progress, written);
}
