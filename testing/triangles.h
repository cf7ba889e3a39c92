// Test support: the store's triangles as a vector, in in-order, which
// triangle_tree.h now gives (TrianglesInOrder); kept for the tests that
// include it.
#pragma once

#include "triangulation/triangle_tree.h"
