/*
 * Triangulates points by inserting them into a mesh that starts as two triangles spanning an outer
 * rectangle derived from the bounds. TreeStore passes the insertion's requests straight to the
 * triangle tree and holds nothing but the tree's address. Afterwards every triangle that touches
 * one of the four temporary corners is removed, and then the corners are freed.
 */
#include "triangulation/reference_delaunay.h"

#include <new>

#include "core/point_list.h"
#include "triangulation/insertion.h"

namespace {

// The triangle store itself as the insertion's store: every point is
// located by searching the whole tree.
struct TreeStore {
  TriangleTree* tree;

  Triangle* Locate(const Point* p) { return FindEnclosing(*tree, p); }
  int Make(Point* v0, Point* v1, Point* v2, const Triangle*, int, bool, Triangle** out) {
    return MakeTriangle(tree, out, v0, v1, v2);
  }
  void Remove(Triangle* t) { RemoveTriangle(tree, t); }
  Triangle* Neighbor(const Triangle* t, const Point* apex, Point** far) {
    return FindNeighbor(t, apex, far);
  }
  int Begin(Point*, InsertionMessages*) { return kInsertBySteps; }
  // The change hooks are empty because Locate starts at the tree's root each time, so there is no
  // second index to keep in step.
  void Replaced(Triangle*, Triangle* const[3]) {}
  void Replaced(Triangle*, Triangle*, const Point*, const Point*, Triangle* const[4]) {}
  void Flipped(Triangle*, Triangle*, const Point*, const Point*, const Point*, Triangle*,
               Triangle*) {}
  void Committed(const Point*) {}
};

}  // namespace

int TriangulateReference(TriangleTree* tree, Point* points, const Bounds& bounds) {
  return TriangulateReferenceCounted(tree, points, bounds, nullptr);
}

int TriangulateReferenceCounted(TriangleTree* tree, Point* points, const Bounds& bounds,
                                Progress* progress, long written, NearDrops* dropped,
                                HeldMessages* held) {
  Point* corners = nullptr;
  Point* c[4] = {nullptr, nullptr, nullptr, nullptr};
  int result = 0;
  try {
    TreeStore store{tree};
    Insertion<TreeStore> ins{&store, {}, {}};
    ins.messages.quiet = written;
    ins.messages.held = held;
    const Bounds outer = OuterRectangle(bounds);
    Triangle* ignored;
    // The two triangles share the diagonal from c[0] to c[2]. The chain stops at the first
    // failure, leaving later corners null for the cleanup to skip.
    if (AddPoint(&corners, &c[0], outer.minx, outer.miny) != 0 ||
        AddPoint(&corners, &c[1], outer.maxx, outer.miny) != 0 ||
        AddPoint(&corners, &c[2], outer.maxx, outer.maxy) != 0 ||
        MakeTriangle(tree, &ignored, c[0], c[1], c[2]) != 0 ||
        AddPoint(&corners, &c[3], outer.minx, outer.maxy) != 0 ||
        MakeTriangle(tree, &ignored, c[0], c[3], c[2]) != 0) {
      result = 1;
    } else {
      result = InsertPoints(&ins, points, progress);
    }
    // Also set when the insertion returns an error, but left untouched when bad_alloc is thrown.
    if (dropped != nullptr) *dropped = ins.messages.dropped;
  } catch (const std::bad_alloc&) {
    result = 1;
  }
  // Also on failure: triangles must not outlive the corner points they use.
  const int cleanup[4] = {0, 3, 2, 1};
  // RemoveTriangle unlinks the triangle from its vertices' lists, so taking the head each time
  // empties the corner's list. The order of the corners affects the shape of the tree that
  // remains.
  for (int i : cleanup) {
    if (c[i] == nullptr) continue;
    while (c[i]->triangles != nullptr) RemoveTriangle(tree, c[i]->triangles->triangle);
  }
  FreePoints(&corners);
  return result;
}
