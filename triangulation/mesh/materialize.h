// The end of the mesh store's insertion: the living triangles handed over to
// the triangle store (triangle_tree.h) as the very tree, with the very vertex
// lists, that the insertion by the definition builds there.
#pragma once

#include "core/records.h"
#include "triangulation/mesh/mesh.h"
#include "triangulation/triangle_tree.h"

// Makes the store's records of the living triangles that use no corner and
// hands them over in *tree as the unbalanced tree itself, with each vertex
// list of the point list in creation order, newest first. Frees the mesh's
// memory on the way, before the records are made. When memory runs out
// (bad_alloc), every record made is freed again and *tree is left as it was.
void MeshMaterialize(Mesh* m, Point* const corners[4], Point* points, TriangleTree* tree);
