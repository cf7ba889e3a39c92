// The steps of the incremental Delaunay insertion, written once over a store
// of triangles: locate the triangle holding the point, split it in three
// (or split the edge the point lies on, and the triangle beyond, in four),
// then flip edges until every new triangle's circle is empty. Two stores
// implement the contract below: the triangle store itself (TreeStore in
// reference_delaunay.cpp, over triangle_tree.h) and the mesh store
// (MeshStore in mesh/mesh_delaunay.cpp), which gives the same triangles,
// messages and tree faster. The steps are templates over the store, so that
// the mesh store's calls and hooks are inlined where triangles are made by
// the million.
//
// The store contract. A store is a type S whose members the steps call:
//
//   Triangle* Locate(const Point* p)
//     The triangle FindEnclosing (triangle_tree.h) would return for p among
//     the living triangles, or none.
//   int Make(Point* v0, Point* v1, Point* v2, const Triangle* from, int turn,
//            bool long_edges, Triangle** out)
//     MakeTriangle (triangle_tree.h): *out receives the triangle, or none
//     when (v0, v1, v2) is refused. Returns 0, or 1 when memory is exhausted
//     (nothing is made then). The new triangle replaces `from`, with which it
//     shares an edge (x, y): turn is Direction(from, x, y) * Direction(new,
//     x, y), +1 when both run along it the same way, so that a store that
//     orients its triangles can tell the new one's orientation from the old
//     one's (a part of a triangle split in three is the old one with the
//     point in place of a vertex: turn 1). long_edges tells that every edge
//     is known to pass LongEnough, which a store may then skip.
//   void Remove(Triangle* t)
//     RemoveTriangle.
//   Triangle* Neighbor(const Triangle* t, const Point* apex, Point** far)
//     FindNeighbor: the triangle across t's edge opposite apex, or none.
//   int Begin(Point* p, InsertionMessages* messages)
//     Called before each point: kInsertBySteps to have the steps insert it,
//     or else the point's outcome, taken by the store itself (0, or a status
//     that ends the insertion).
//   void Replaced(Triangle* t, Triangle* const made[3])
//     made[k], t with the point in place of vertex k, are about to replace t
//     (still living).
//   void Replaced(Triangle* t, Triangle* n, const Point* e0, const Point* e1,
//                 Triangle* const s[4])
//     s, made as in SplitEdge's sketch, are about to replace t and n (still
//     living), which share the edge (e0, e1).
//   void Flipped(Triangle* t, Triangle* n, const Point* a, const Point* b,
//                const Point* d, Triangle* t0, Triangle* t1)
//     t0 and t1 are about to replace t and n (still living), as in
//     Legalize's sketch.
//   void Committed(const Point* p)
//     The insertion of p has ended.
//
// Failure contract: when a step returns 1 (memory exhausted), what it made
// so far may be left in the store; the caller ends the insertion. A store
// may throw bad_alloc from its members instead, which the steps let pass.
#pragma once

#include <string>
#include <vector>

#include "core/progress.h"
#include "core/records.h"
#include "triangulation/triangle_tree.h"

// Margin of the outer rectangle around the drawing rectangle.
constexpr double kOuterMargin = 16.0;

// 1e-5, written by its bit pattern 0x3EE4F8B588E368F1 so that no parser's
// rounding can move it: which edge of its triangle an inserted point lies on.
constexpr double kEdgeTolerance = 0x1.4f8b588e368f1p-17;

// Closest an inserted point may come to a vertex of its triangle, squared.
constexpr double kMinVertexDistance2 = 10.0;

// The rectangle kOuterMargin outside bounds, whose two triangles the
// insertion starts from.
Bounds OuterRectangle(const Bounds& bounds);

// Which edge of t the point p, refused as a triangle corner, lies on: k
// for the edge opposite vertex k, the one through v0 and v1 tried first,
// then the one through v0 and v2, else the remaining one; or -1 when p lies
// closer than kMinVertexDistance2 allows to a vertex (it is dropped).
int EdgeToSplit(const Triangle* t, const Point* p);

// The ends e0, e1 of t's edge opposite vertex k, in the order of t's slots.
inline void EdgeEnds(const Triangle* t, int k, Point** e0, Point** e1) {
  *e0 = t->vertex[k == 0 ? 1 : 0];
  *e1 = t->vertex[k == 2 ? 1 : 2];
}

// +1 when y follows x in the cyclic order of t's vertices, -1 when it
// precedes it. REQUIRES: x and y are vertices of t.
inline int Direction(const Triangle* t, const Point* x, const Point* y) {
  int i = t->vertex[0] == x ? 0 : (t->vertex[1] == x ? 1 : 2);
  return t->vertex[(i + 1) % 3] == y ? 1 : -1;
}

// The points an insertion dropped for lying closer than kMinVertexDistance2
// allows to a vertex of their triangle (EdgeToSplit's -1), told apart by
// whether they sit on that very vertex: random points lie on a lattice of
// 4096 x 4096, so copies come at any rectangle size, while the others mean
// the points are too dense for the rectangle.
struct NearDrops {
  long long near = 0;    // within reach of a vertex, and not on it
  long long copies = 0;  // on a vertex: the same coordinates
};

// What an insertion held back for its caller to write, or to drop and try
// again: its messages, as they would have been written, and the points it
// dropped for want of an enclosing triangle.
struct HeldMessages {
  std::string lines;                   // the messages of the points, in order
  std::string dense;                   // DenseWarning's line, or empty
  std::vector<const Point*> unplaced;  // no triangle held them, in the list's order
};

// The messages of an insertion. A run handed over from one store to the
// other leaves out those the first has written already.
struct InsertionMessages {
  long quiet = 0;  // messages still to leave out
  long due = 0;    // messages so far, written or left out
  NearDrops dropped;
  HeldMessages* held = nullptr;  // where they go in place of the message stream; none to write them
};

// "No enclosing triangle for (x, y)": no triangle holds p, which is dropped
// (and listed in messages->held, when given).
void NoEnclosingTriangle(InsertionMessages* messages, const Point* p);

// "Can not insert point (x, y)" and the corners of t and d: p, refused as a
// corner of t, could not split the edge it lies on either, and is dropped.
void CanNotInsertPoint(InsertionMessages* messages, const Point* p, const Triangle* t,
                       const Point* d);

// Counts p, dropped for lying too close to a vertex of t, in messages.
void DroppedNear(InsertionMessages* messages, const Triangle* t, const Point* p);

// At the end of an insertion of count points: "Dropped N of M points that
// lay within 3.16 units of another" and the advice, one line, when more than
// 1 % of them were dropped near a vertex without being its copy (N counts
// the copies too). On standard error it starts a line of its own below the
// progress line (when given). With messages.held, the line is held there.
void DenseWarning(const InsertionMessages& messages, long long count, Progress* progress);

// Begin's answer for a point the steps are to insert.
constexpr int kInsertBySteps = -1;

template <typename Store>
struct Insertion {
  Store* store;
  std::vector<Triangle*> pending;  // triangles still to legalize, top last
  InsertionMessages messages;
};

// The undo of a step that could not make all its triangles: removes those
// of ts[0..count) it made.
template <typename Store>
void RemoveMade(Store* store, Triangle* const* ts, int count) {
  for (int i = 0; i < count; ++i)
    if (ts[i] != nullptr) store->Remove(ts[i]);
}

// Legalizes first and, through the flips it makes, the triangles beyond:
// the recursive definition processes the first new triangle of a flip (with
// all that follows from it) before the second, which the stack reproduces.
// A triangle is legalized once per point (its serial). Returns 0, or 1 when
// memory is exhausted.
template <typename Store>
int Legalize(Insertion<Store>* ins, Triangle* first, Point* p, int serial) {
  Store* store = ins->store;
  std::vector<Triangle*>& stack = ins->pending;
  stack.clear();
  stack.push_back(first);
  while (!stack.empty()) {
    Triangle* t = stack.back();
    stack.pop_back();
    if (t == nullptr || t->serial >= serial) continue;
    t->serial = serial;

    Point* d;
    Triangle* n = store->Neighbor(t, p, &d);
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
    // a and b: t's other vertices, in the order of its slots.
    int at = t->vertex[0] == p ? 0 : (t->vertex[1] == p ? 1 : 2);
    Point* a = t->vertex[at == 0 ? 1 : 0];
    Point* b = t->vertex[at == 2 ? 1 : 2];
    // Of the new triangles' edges only p d is new: p a and p b are t's, d a
    // and d b are n's, and all four passed the length check when made.
    if (!LongEnough(p, d)) continue;  // (p, d, a) is refused
    // The turns along p a and p b: in t, a follows p unless p is its vertex
    // 1, and b then precedes it; in (p, d, a), a precedes p unless d is a
    // (which a simple mesh never has).
    int follows = at == 1 ? -1 : 1;
    Triangle* t0;
    if (store->Make(p, d, a, t, follows * (d == a ? 1 : -1), true, &t0) != 0) return 1;
    if (t0 == nullptr) continue;
    Triangle* t1;
    if (store->Make(p, d, b, t, -follows * (d == b ? 1 : -1), true, &t1) != 0) return 1;
    if (t1 == nullptr) {
      store->Remove(t0);
      continue;
    }
    store->Flipped(t, n, a, b, d, t0, t1);
    store->Remove(t);
    store->Remove(n);
    stack.push_back(t1);
    stack.push_back(t0);
  }
  return 0;
}

// Legalizes each of ts[0..count) in turn against p.
template <typename Store>
int LegalizeAll(Insertion<Store>* ins, Triangle* const* ts, int count, Point* p, int serial) {
  for (int i = 0; i < count; ++i)
    if (Legalize(ins, ts[i], p, serial) != 0) return 1;
  return 0;
}

/* p lies on an edge of t, or too close to one of its vertices. Splits t and
   its neighbour n across that edge into four:

            v_k                      v_k
           /   \                    / | \
         e0 -p- e1      ->        e0 -p- e1
           \   /                    \ | /
             d                        d

   S0 = (v_k, e0, p), S1 = (v_k, e1, p), S2 = (d, e0, p), S3 = (d, e1, p),
   made in the order S0, S2, S1, S3. Returns 0, or 1 when memory is
   exhausted. */
template <typename Store>
int SplitEdge(Insertion<Store>* ins, Point* p, Triangle* t, int serial) {
  Store* store = ins->store;
  int k = EdgeToSplit(t, p);
  if (k < 0) {
    DroppedNear(&ins->messages, t, p);
    return 0;
  }

  Point* vk = t->vertex[k];
  Point* d;
  Triangle* n = store->Neighbor(t, vk, &d);
  if (n == nullptr) return 0;

  Point* e0;
  Point* e1;
  EdgeEnds(t, k, &e0, &e1);
  Triangle* s[4];
  // Each replaces t or n along the edge of its first two vertices, which it
  // runs along from the first to the second.
  if (store->Make(vk, e0, p, t, Direction(t, vk, e0), false, &s[0]) != 0 ||
      store->Make(d, e0, p, n, Direction(n, d, e0), false, &s[2]) != 0 ||
      store->Make(vk, e1, p, t, Direction(t, vk, e1), false, &s[1]) != 0 ||
      store->Make(d, e1, p, n, Direction(n, d, e1), false, &s[3]) != 0)
    return 1;
  if (s[0] != nullptr && s[1] != nullptr && s[2] != nullptr && s[3] != nullptr) {
    store->Replaced(t, n, e0, e1, s);
    store->Remove(t);
    store->Remove(n);
    return LegalizeAll(ins, s, 4, p, serial);
  }
  RemoveMade(store, s, 4);
  CanNotInsertPoint(&ins->messages, p, t, d);
  return 0;
}

// Inserts p, the serial-th point: splits the triangle holding it into three
// (or an edge, SplitEdge) and legalizes the new triangles. A point no
// triangle holds, or that can be inserted neither way, is dropped. Returns
// 0, or 1 when memory is exhausted.
template <typename Store>
int InsertPoint(Insertion<Store>* ins, Point* p, int serial) {
  Store* store = ins->store;
  Triangle* t = store->Locate(p);
  if (t == nullptr) {
    NoEnclosingTriangle(&ins->messages, p);
    return 0;
  }
  Point* v0 = t->vertex[0];
  Point* v1 = t->vertex[1];
  Point* v2 = t->vertex[2];
  Triangle* made[3];
  Point* corners[3][3] = {{p, v1, v2}, {v0, p, v2}, {v0, v1, p}};
  for (int i = 0; i < 3; ++i) {
    // Each part keeps the turn of t.
    if (store->Make(corners[i][0], corners[i][1], corners[i][2], t, 1, false, &made[i]) != 0) {
      RemoveMade(store, made, i);
      return 1;
    }
    if (made[i] == nullptr) {
      RemoveMade(store, made, i);
      return SplitEdge(ins, p, t, serial);
    }
  }
  store->Replaced(t, made);
  store->Remove(t);
  return LegalizeAll(ins, made, 3, p, serial);
}

// Inserts the points of the list in its order, counting them in progress
// (when given), and ends with DenseWarning. Returns 0, or the first other
// status of a point: 1 when memory is exhausted, or what the store's Begin
// returned (no warning then).
template <typename Store>
int InsertPoints(Insertion<Store>* ins, Point* points, Progress* progress) {
  int serial = 1;
  for (Point* p = points; p != nullptr; p = p->next, ++serial) {
    SetProgress(progress, serial);
    int result = ins->store->Begin(p, &ins->messages);
    if (result == kInsertBySteps) result = InsertPoint(ins, p, serial);
    if (result != 0) return result;
    ins->store->Committed(p);
  }
  DenseWarning(ins->messages, serial - 1, progress);
  return 0;
}
