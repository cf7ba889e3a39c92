// Test support: the store's triangles as a vector, in in-order.
#pragma once

#include <vector>

#include "triangulation/triangle_tree.h"

inline std::vector<Triangle*> TrianglesInOrder(TriangleTree tree) {
  std::vector<Triangle*> order;
  ForEachTriangle(
      tree, [](Triangle* t, void* c) { static_cast<std::vector<Triangle*>*>(c)->push_back(t); },
      &order);
  return order;
}
