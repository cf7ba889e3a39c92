// Delaunay insertion in O(n log n) over the mesh store: the same
// triangulation, message for message and in the same tree order, as the
// insertion over the tree store (reference_delaunay.h), which searches the
// whole unbalanced tree for every point.
//
// The insertion steps are the same ones (insertion.h); what changes is the
// store under them (mesh.h): the triangles live in an arena until the end,
// point location walks the mesh (locate.h), and the order and shape of the
// unbalanced tree are kept as runs of equal keys (tree_order.h). The result
// is handed over as the very tree, with the very lists, the tree store would
// have built (materialize.h).
//
// Not every input is taken; Triangulate (triangulate.h) gives the others to
// the tree store's insertion, which is the definition and takes any input:
// - an outer rectangle with a coordinate beyond 2^300 in magnitude
//   (MeshTakes): the mesh's error bounds multiply coordinate
//   differences, which could overflow there;
// - an outer rectangle too thin for its own two triangles (a range inverted
//   by twice the margin, say): there is no mesh to walk;
// - a point beyond 2^300 that would become a vertex (TriangulateMesh returns
//   kMeshHandOver): only the rounding of a sliver can let a point that far
//   out into a triangle, so the run starts again on the reference.
// All three need coordinates or ranges no drawing uses. Handling them in the
// mesh (error bounds scaled for such coordinates) was not built, so its
// cost was not measured. The reference is quadratic in the points it
// inserts: on a rectangle beyond 2^300 its own arithmetic overflows and it
// inserts none (10,000 random points: 0.03 s), while the third case starts
// the whole run again.
#pragma once

#include <cstdint>

#include "core/progress.h"
#include "core/records.h"
#include "triangulation/mesh/mesh_counts.h"
#include "triangulation/triangle_tree.h"

// True for a coordinate the mesh's bookkeeping takes.
bool InMeshRange(double v);

// True when the mesh store takes the outer rectangle outer.
bool MeshTakes(const Bounds& outer);

// TriangulateMesh's result when a point beyond range would become a vertex.
constexpr int kMeshHandOver = 2;

// Triangulate (triangulate.h) for an outer rectangle MeshTakes; stats
// (when given) receives the counts (mesh_counts.h), progress (when given)
// the count of points tried. Returns 0, or 1 when memory is exhausted, or
// kMeshHandOver with *written the number of messages written so far; in
// both of the latter cases *tree is left empty and the points as they came.
// The messages go to held in place of the message stream, when given.
// REQUIRES: *tree is empty; MeshTakes(OuterRectangle(bounds)).
int TriangulateMesh(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                    MeshStats* stats, long* written, HeldMessages* held = nullptr);
