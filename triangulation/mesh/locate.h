// Point location in the mesh store: the triangle that the triangle
// store's FindEnclosing would return, found without visiting the whole tree.
//
// FindEnclosing returns, of all triangles for which InsideTriangle holds, the
// first its depth-first search reaches; the tree's order (tree_order.h)
// settles which one that is. The work is finding all of them. A regular
// triangle (mesh.h) can pass InsideTriangle only within the mesh's slack of
// itself, so every regular candidate touches the disc of that radius around
// the point; every irregular one is in the irregular index. The search walks
// to a triangle that contains the point, then collects everything touching
// the disc that is reachable from it and from the irregular candidates across
// edges that touch the disc (the triangles around a vertex in the disc are
// reached across its edges, which touch it too). That finds every triangle
// touching the disc when the covering count proves it: the mesh is a
// triangulated disc mapped onto the outer rectangle, so around any point the
// triangles that lie the right way up outnumber those lying upside down (all
// irregular) by exactly one; each right-way-up sheet of the mesh over the
// disc contains the point, and any other sheet holds an irregular triangle.
// When the count does not come out, or the walk fails, the search falls back
// to trying every triangle.
#pragma once

#include "core/records.h"
#include "triangulation/mesh/mesh.h"

// The first triangle, in the unbalanced tree's search order, for which
// InsideTriangle(t, p) holds, or none. REQUIRES: p lies in m's domain.
Triangle* MeshLocate(Mesh* m, const Point* p);

// The same by trying every triangle: for any p, whatever its coordinates.
Triangle* MeshLocateEvery(Mesh* m, const Point* p);
