/*
 * Pushes points at the head of a linked list, frees them, and numbers those with triangles.
 */
#include "core/point_list.h"

#include <new>

int AddPoint(Point** list, Point** out, double x, double y) {
  Point* p = new (std::nothrow) Point{-1, x, y, *list, nullptr};
  if (p == nullptr) return 1;
  *list = p;
  if (out != nullptr) *out = p;
  return 0;
}

void FreePoints(Point** list) {
  Point* p = *list;
  while (p != nullptr) {
    // Read before the delete, after which p must not be touched.
    Point* next = p->next;
    delete p;
    p = next;
  }
  *list = nullptr;
}

void NumberPoints(Point* list) {
  int32_t next = 0;
  for (Point* p = list; p != nullptr; p = p->next) p->index = p->triangles != nullptr ? next++ : -1;
}
