// The triangle store: an unbalanced binary search tree of every triangle,
// keyed by the sum of the vertices' abscissae, plus the per-vertex triangle
// lists that are the mesh's only adjacency structure.
//
// In-order (ascending key, equal keys in tree-shape order) is the one
// canonical order of triangles. The tree is never rebalanced and grid input
// makes it a spine as long as the mesh, so every walk here uses an explicit
// stack and visits in exactly the order the recursive definition would.
//
// Triangles come from a pool of the calling thread: a mesh is made and freed
// on one thread, and meshes on different threads are independent.
#pragma once

#include <cstddef>
#include <vector>

#include "core/records.h"

using TriangleTree = Triangle*;  // the root, or none when empty

// Edges shorter than the square root of this are refused.
constexpr double kMinEdge2 = 10.0;

// Validates (v0, v1, v2) and, when accepted, creates the triangle with its
// circumcircle, pushes its references onto the vertices' lists (v0 first) and
// files it in the tree. *out (when given) receives the triangle, or none when
// the vertices are refused. Returns 0, or 1 when memory is exhausted (nothing
// is changed then and *out is none).
int MakeTriangle(TriangleTree* tree, Triangle** out, Point* v0, Point* v1, Point* v2);

// MakeTriangle's validation and circle without making anything: false when
// (v0, v1, v2) would be refused; otherwise fills *out with the triangle
// MakeTriangle would make (key, vertices, circle computed operation for
// operation), linked to nothing.
bool TriangleShape(Point* v0, Point* v1, Point* v2, Triangle* out);

// True when the edge (a, b) is not refused for its length.
inline bool LongEnough(const Point* a, const Point* b) {
  double dx = a->x - b->x;
  double dy = a->y - b->y;
  return !(dx * dx + dy * dy < kMinEdge2);
}

// TriangleShape for vertices whose edges are known to pass LongEnough (the
// order of the two points does not matter to it); here, to be inlined where
// triangles are made by the million.
inline bool TriangleShapeOfLongEdges(Point* v0, Point* v1, Point* v2, Triangle* out) {
  // Read once: the stores below could otherwise be taken to change them.
  const double x0 = v0->x, y0 = v0->y, x1 = v1->x, y1 = v1->y, x2 = v2->x, y2 = v2->y;
  double e = (y1 - y0) * (x2 - x0) - (x1 - x0) * (y2 - y0);
  double d = 2.0 * e;
  if (d == 0.0) return false;
  // The corners of a grid cell lie on one circle, so whether a later flip
  // happens is decided by the last bits: keep this exact order of operations.
  double p = ((x0 * x0 - x1 * x1) + y0 * y0) - y1 * y1;
  double q = ((x0 * x0 - x2 * x2) + y0 * y0) - y2 * y2;
  double cx = ((y2 - y0) * p - (y1 - y0) * q) / d;
  double cy = ((x1 - x0) * q - (x2 - x0) * p) / d;
  double ry = y0 - cy;
  double rx = x0 - cx;
  // Field by field: clearing the whole record first costs more than the
  // circle (a string store, started afresh for each triangle).
  out->serial = 0;
  out->flags = 0;
  out->key = x2 + x1 + x0;
  out->vertex[0] = v0;
  out->vertex[1] = v1;
  out->vertex[2] = v2;
  out->cx = cx;
  out->cy = cy;
  out->r2 = ry * ry + rx * rx;
  out->left = nullptr;
  out->right = nullptr;
  out->neighbor[0] = out->neighbor[1] = out->neighbor[2] = nullptr;
  return true;
}

// The reference that files t in the list of its vertex k.
TriangleRef* ReferenceOf(Triangle* t, int k);

// Unfiles t from the tree and from its vertices' lists and frees it.
void RemoveTriangle(TriangleTree* tree, Triangle* t);

// Removes and frees, as RemoveTriangle does, every triangle whose FLAG_MARK
// is clear, and clears the mark on the others, which keep their in-order.
// The tree is rebuilt balanced. Returns 0, or 1 when memory is exhausted
// (nothing is changed then).
int KeepMarkedTriangles(TriangleTree* tree);

// Removes and frees every triangle; the tree becomes empty. Allocates
// nothing, so it also works once memory is exhausted.
void FreeTriangles(TriangleTree* tree);

size_t CountTriangles(TriangleTree tree);

// Calls visit(t, context) for every triangle in in-order.
void ForEachTriangle(TriangleTree tree, void (*visit)(Triangle*, void*), void* context);

// Writes the triangles in in-order to array[*count], array[*count + 1], ...
// advancing *count. REQUIRES: the array has room for all of them.
void FlattenTriangles(TriangleTree tree, Triangle** array, size_t* count);

// The triangles in in-order, in one walk: the cells as the maze, the
// drawing and the viewers number them. May throw std::bad_alloc.
std::vector<Triangle*> TrianglesInOrder(TriangleTree tree);

// True when p lies inside t or on its boundary.
bool InsideTriangle(const Triangle* t, const Point* p);

// The first triangle containing p that the depth-first search reaches (near
// child first), or none.
Triangle* FindEnclosing(TriangleTree tree, const Point* p);

// The triangle sharing with t the edge opposite apex, or none; *far receives
// that triangle's vertex off the shared edge (none when there is none).
Triangle* FindNeighbor(const Triangle* t, const Point* apex, Point** far);
