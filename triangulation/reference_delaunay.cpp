#include "triangulation/reference_delaunay.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "core/messages.h"
#include "core/point_list.h"
#include "triangulation/insertion_rules.h"

namespace {

struct Insertion {
  TriangleTree* tree;
  std::vector<Triangle*> pending;  // triangles still to legalize, top last
  long quiet;                      // messages still to leave out
};

// True when the next message is to be written.
bool Speak(Insertion* ins) {
  if (ins->quiet == 0) return true;
  --ins->quiet;
  return false;
}

// Legalizes t and, through the flips it makes, the triangles beyond: the
// recursive definition processes the first new triangle of a flip (with all
// that follows from it) before the second, which the stack reproduces.
int Legalize(Insertion* ins, Triangle* first, Point* p, int serial) {
  std::vector<Triangle*>& stack = ins->pending;
  stack.clear();
  stack.push_back(first);
  while (!stack.empty()) {
    Triangle* t = stack.back();
    stack.pop_back();
    if (t == nullptr || t->serial >= serial) continue;
    t->serial = serial;

    Point* d;
    Triangle* n = FindNeighbor(t, p, &d);
    if (n == nullptr) continue;
    double dx = d->x - t->cx;
    double dy = d->y - t->cy;
    if (dx * dx + dy * dy >= t->r2) continue;  // on the circle: no flip

    /* Flip the edge a-b shared with n into the edge p-d:

              a                  a
            / | \              /   \
           p  |  d     ->     p --- d
            \ | /              \   /
              b                  b
    */
    Point* a = nullptr;
    Point* b = nullptr;
    for (int i = 0; i < 3; ++i) {
      if (t->vertex[i] == p) continue;
      (a == nullptr ? a : b) = t->vertex[i];
    }
    Triangle* t0;
    Triangle* t1;
    if (MakeTriangle(ins->tree, &t0, p, d, a) != 0) return 1;
    if (t0 == nullptr) continue;
    if (MakeTriangle(ins->tree, &t1, p, d, b) != 0) return 1;
    if (t1 == nullptr) {
      RemoveTriangle(ins->tree, t0);
      continue;
    }
    RemoveTriangle(ins->tree, t);
    RemoveTriangle(ins->tree, n);
    stack.push_back(t1);
    stack.push_back(t0);
  }
  return 0;
}

// Legalizes each of the given triangles in turn against p.
int LegalizeAll(Insertion* ins, Triangle* const* ts, int count, Point* p, int serial) {
  for (int i = 0; i < count; ++i)
    if (Legalize(ins, ts[i], p, serial) != 0) return 1;
  return 0;
}

void RemoveMade(TriangleTree* tree, Triangle* const* ts, int count) {
  for (int i = 0; i < count; ++i)
    if (ts[i] != nullptr) RemoveTriangle(tree, ts[i]);
}

/* p lies on an edge of t, or too close to one of its vertices. Splits t and
   its neighbour n across that edge into four:

            v_k                      v_k
           /   \                    / | \
         e0 -p- e1      ->        e0 -p- e1
           \   /                    \ | /
             d                        d
*/
int SplitEdge(Insertion* ins, Point* p, Triangle* t, int serial) {
  int k = EdgeToSplit(t, p);
  if (k < 0) return 0;

  Point* vk = t->vertex[k];
  Point* d;
  Triangle* n = FindNeighbor(t, vk, &d);
  if (n == nullptr) return 0;

  Point* e0 = t->vertex[k == 0 ? 1 : 0];
  Point* e1 = t->vertex[k == 2 ? 1 : 2];
  Triangle* s[4];  // S0, S1, S2, S3
  if (MakeTriangle(ins->tree, &s[0], vk, e0, p) != 0 ||
      MakeTriangle(ins->tree, &s[2], d, e0, p) != 0 ||
      MakeTriangle(ins->tree, &s[1], vk, e1, p) != 0 ||
      MakeTriangle(ins->tree, &s[3], d, e1, p) != 0)
    return 1;
  if (s[0] != nullptr && s[1] != nullptr && s[2] != nullptr && s[3] != nullptr) {
    RemoveTriangle(ins->tree, t);
    RemoveTriangle(ins->tree, n);
    return LegalizeAll(ins, s, 4, p, serial);
  }
  RemoveMade(ins->tree, s, 4);
  if (Speak(ins))
    std::fprintf(MessageStream(),
                 "Can not insert point (%g, %g)\n"
                 "Contained in: (%g, %g), (%g, %g), (%g, %g), (%g, %g)\n",
                 p->x, p->y, t->vertex[0]->x, t->vertex[0]->y, t->vertex[1]->x, t->vertex[1]->y,
                 t->vertex[2]->x, t->vertex[2]->y, d->x, d->y);
  return 0;
}

int InsertPoint(Insertion* ins, Point* p, int serial) {
  Triangle* t = FindEnclosing(*ins->tree, p);
  if (t == nullptr) {
    if (Speak(ins))
      std::fprintf(MessageStream(), "No enclosing triangle for (%g, %g)\n", p->x, p->y);
    return 0;
  }
  Point* v0 = t->vertex[0];
  Point* v1 = t->vertex[1];
  Point* v2 = t->vertex[2];
  Triangle* made[3];
  Point* corners[3][3] = {{p, v1, v2}, {v0, p, v2}, {v0, v1, p}};
  for (int i = 0; i < 3; ++i) {
    if (MakeTriangle(ins->tree, &made[i], corners[i][0], corners[i][1], corners[i][2]) != 0) {
      RemoveMade(ins->tree, made, i);
      return 1;
    }
    if (made[i] == nullptr) {
      RemoveMade(ins->tree, made, i);
      return SplitEdge(ins, p, t, serial);
    }
  }
  RemoveTriangle(ins->tree, t);
  return LegalizeAll(ins, made, 3, p, serial);
}

}  // namespace

int TriangulateReference(TriangleTree* tree, Point* points, const Bounds& bounds) {
  return TriangulateReferenceCounted(tree, points, bounds, nullptr);
}

int TriangulateReferenceCounted(TriangleTree* tree, Point* points, const Bounds& bounds,
                                Progress* progress, long written) {
  Point* corners = nullptr;
  Point* c[4] = {nullptr, nullptr, nullptr, nullptr};
  int result = 0;
  try {
    Insertion ins{tree, {}, written};
    const Bounds outer = OuterRectangle(bounds);
    Triangle* ignored;
    if (AddPoint(&corners, &c[0], outer.minx, outer.miny) != 0 ||
        AddPoint(&corners, &c[1], outer.maxx, outer.miny) != 0 ||
        AddPoint(&corners, &c[2], outer.maxx, outer.maxy) != 0 ||
        MakeTriangle(tree, &ignored, c[0], c[1], c[2]) != 0 ||
        AddPoint(&corners, &c[3], outer.minx, outer.maxy) != 0 ||
        MakeTriangle(tree, &ignored, c[0], c[3], c[2]) != 0) {
      result = 1;
    } else {
      int serial = 1;
      for (Point* p = points; p != nullptr; p = p->next, ++serial) {
        SetProgress(progress, serial);
        if (InsertPoint(&ins, p, serial) != 0) {
          result = 1;
          break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    result = 1;
  }
  // Also on failure: triangles must not outlive the corner points they use.
  const int cleanup[4] = {0, 3, 2, 1};
  for (int i : cleanup) {
    if (c[i] == nullptr) continue;
    while (c[i]->triangles != nullptr) RemoveTriangle(tree, c[i]->triangles->triangle);
  }
  FreePoints(&corners);
  return result;
}
