#include "triangulation/mesh/mesh_delaunay.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "core/messages.h"
#include "core/point_list.h"
#include "triangulation/insertion_rules.h"
#include "triangulation/mesh/exact_orient.h"
#include "triangulation/mesh/locate.h"
#include "triangulation/mesh/materialize.h"
#include "triangulation/mesh/mesh.h"
#include "triangulation/triangle_tree.h"

namespace {

// The steps below are those of reference_delaunay.cpp, one for one, on the
// mesh's own make and remove, so that the two make the same triangles in the
// same order and print the same messages. When memory runs out they throw
// bad_alloc, which TriangulateMesh catches.

struct Insertion {
  Mesh* m;
  std::vector<Triangle*> pending;  // triangles still to legalize, top last
  long* messages;                  // counts the messages written
};

void Legalize(Insertion* ins, Triangle* first, Point* p, int serial) {
  Mesh* m = ins->m;
  std::vector<Triangle*>& stack = ins->pending;
  stack.clear();
  stack.push_back(first);
  while (!stack.empty()) {
    Triangle* t = stack.back();
    stack.pop_back();
    if (t == nullptr || t->serial >= serial) continue;
    t->serial = serial;

    Point* d;
    Triangle* n = MeshNeighbor(m, t, p, &d);
    if (n == nullptr) continue;
    double dx = d->x - t->cx;
    double dy = d->y - t->cy;
    if (dx * dx + dy * dy >= t->r2) continue;

    // a and b: t's other vertices, in the order of its slots.
    int at = t->vertex[0] == p ? 0 : (t->vertex[1] == p ? 1 : 2);
    Point* a = t->vertex[at == 0 ? 1 : 0];
    Point* b = t->vertex[at == 2 ? 1 : 2];
    // A flip onto an edge the mesh already has would make it more than a
    // simple disc.
    bool twice = FreshEdgeTo(m, d);
    // Of the new triangles' edges only p d is new: p a and p b are t's, d a
    // and d b are n's, and both passed the length check when made.
    if (!LongEnough(p, d)) continue;  // (p, d, a) is refused
    // SigmaAlong for (p, d, a) along p a and (p, d, b) along p b: in t, a
    // follows p unless p is its vertex 1, and b then precedes it; in
    // (p, d, a), a precedes p unless d is a (which a simple disc never has).
    int follows = at == 1 ? -1 : 1;
    int sigma = MeshOf(t)->sigma;
    Triangle* t0 = MeshMake(m, p, d, a, sigma * follows * (d == a ? 1 : -1), true);
    if (t0 == nullptr) continue;
    Triangle* t1 = MeshMake(m, p, d, b, -sigma * follows * (d == b ? 1 : -1), true);
    if (t1 == nullptr) {
      MeshRemove(m, t0);
      continue;
    }
    if (!m->folded && (twice || !Coherent(t, n, a, b))) MeshFold(m);
    MeshFlipLinks(m, t, n, a, b, t0, t1);
    MeshRemove(m, t);
    MeshRemove(m, n);
    stack.push_back(t1);
    stack.push_back(t0);
  }
}

void LegalizeAll(Insertion* ins, Triangle* const* ts, int count, Point* p, int serial) {
  for (int i = 0; i < count; ++i) Legalize(ins, ts[i], p, serial);
}

void RemoveMade(Mesh* m, Triangle* const* ts, int count) {
  for (int i = 0; i < count; ++i)
    if (ts[i] != nullptr) MeshRemove(m, ts[i]);
}

void SplitEdge(Insertion* ins, Point* p, Triangle* t, int serial) {
  Mesh* m = ins->m;
  int k = EdgeToSplit(t, p);
  if (k < 0) return;

  Point* vk = t->vertex[k];
  Point* d;
  Triangle* n = MeshNeighbor(m, t, vk, &d);
  if (n == nullptr) return;

  Point* e0 = t->vertex[k == 0 ? 1 : 0];
  Point* e1 = t->vertex[k == 2 ? 1 : 2];
  Triangle* s[4];  // S0, S1, S2, S3, made in the order S0, S2, S1, S3
  s[0] = MeshMake(m, vk, e0, p, SigmaAlong(t, vk, e0, vk, e0, p));
  s[2] = MeshMake(m, d, e0, p, SigmaAlong(n, d, e0, d, e0, p));
  s[1] = MeshMake(m, vk, e1, p, SigmaAlong(t, vk, e1, vk, e1, p));
  s[3] = MeshMake(m, d, e1, p, SigmaAlong(n, d, e1, d, e1, p));
  if (s[0] != nullptr && s[1] != nullptr && s[2] != nullptr && s[3] != nullptr) {
    if (!m->folded && !Coherent(t, n, e0, e1)) MeshFold(m);
    Triangle* old[2] = {t, n};
    MeshReconnect(m, old, 2, s, 4);
    MeshRemove(m, t);
    MeshRemove(m, n);
    LegalizeAll(ins, s, 4, p, serial);
    return;
  }
  RemoveMade(m, s, 4);
  ++*ins->messages;
  std::fprintf(MessageStream(),
               "Can not insert point (%g, %g)\n"
               "Contained in: (%g, %g), (%g, %g), (%g, %g), (%g, %g)\n",
               p->x, p->y, t->vertex[0]->x, t->vertex[0]->y, t->vertex[1]->x, t->vertex[1]->y,
               t->vertex[2]->x, t->vertex[2]->y, d->x, d->y);
}

bool Outlying(const Point* p) { return !InMeshRange(p->x) || !InMeshRange(p->y); }

// A point with an outlying coordinate lies outside the outer rectangle.
// It is located by trying every triangle, which is exact for any
// coordinates, and its fate is read from the shapes the insertion would
// make, without making them: when it is dropped, as it nearly always is (no
// triangle of the mesh reaches that far, but for the rounding of a sliver),
// the mesh stays as it was; triangles made and removed again within one
// insertion leave no trace in the tree. When it would become a vertex, the
// insertion hands over to the tree search.
int InsertOutlying(Insertion* ins, Point* p) {
  Mesh* m = ins->m;
  Triangle* t = MeshLocateEvery(m, p);
  if (t == nullptr) {
    ++*ins->messages;
    std::fprintf(MessageStream(), "No enclosing triangle for (%g, %g)\n", p->x, p->y);
    return 0;
  }
  Triangle shape;
  Point* v[3] = {t->vertex[0], t->vertex[1], t->vertex[2]};
  if (TriangleShape(p, v[1], v[2], &shape) && TriangleShape(v[0], p, v[2], &shape) &&
      TriangleShape(v[0], v[1], p, &shape))
    return kMeshHandOver;
  int k = EdgeToSplit(t, p);
  if (k < 0) return 0;
  Point* vk = v[k];
  Point* d;
  if (MeshNeighbor(m, t, vk, &d) == nullptr) return 0;
  Point* e0 = v[k == 0 ? 1 : 0];
  Point* e1 = v[k == 2 ? 1 : 2];
  if (TriangleShape(vk, e0, p, &shape) && TriangleShape(d, e0, p, &shape) &&
      TriangleShape(vk, e1, p, &shape) && TriangleShape(d, e1, p, &shape))
    return kMeshHandOver;
  ++*ins->messages;
  std::fprintf(MessageStream(),
               "Can not insert point (%g, %g)\n"
               "Contained in: (%g, %g), (%g, %g), (%g, %g), (%g, %g)\n",
               p->x, p->y, v[0]->x, v[0]->y, v[1]->x, v[1]->y, v[2]->x, v[2]->y, d->x, d->y);
  return 0;
}

// Returns 0, or kMeshHandOver for a point the mesh cannot take as a vertex.
int InsertPoint(Insertion* ins, Point* p, int serial) {
  if (Outlying(p)) return InsertOutlying(ins, p);
  Mesh* m = ins->m;
  Triangle* t = MeshLocate(m, p);
  if (t == nullptr) {
    ++*ins->messages;
    std::fprintf(MessageStream(), "No enclosing triangle for (%g, %g)\n", p->x, p->y);
    return 0;
  }
  Point* v0 = t->vertex[0];
  Point* v1 = t->vertex[1];
  Point* v2 = t->vertex[2];
  int sigma = MeshOf(t)->sigma;  // each part keeps the side t had
  Triangle* made[3];
  Point* corners[3][3] = {{p, v1, v2}, {v0, p, v2}, {v0, v1, p}};
  for (int i = 0; i < 3; ++i) {
    made[i] = MeshMake(m, corners[i][0], corners[i][1], corners[i][2], sigma);
    if (made[i] == nullptr) {
      RemoveMade(m, made, i);
      SplitEdge(ins, p, t, serial);
      return 0;
    }
  }
  MeshSplitLinks(m, t, made);
  MeshRemove(m, t);
  LegalizeAll(ins, made, 3, p, serial);
  return 0;
}

// While the insertion runs, the points' index fields number them for the
// mesh; they are given back their own on the way out.
class PointNumbers {
 public:
  PointNumbers(Point* points, size_t n) : points_(points) {
    saved_.reserve(n);  // may throw, before any field is changed
    int32_t number = 0;
    for (Point* p = points; p != nullptr; p = p->next) {
      saved_.push_back(p->index);
      p->index = number++;
    }
  }
  PointNumbers(const PointNumbers&) = delete;
  PointNumbers& operator=(const PointNumbers&) = delete;
  ~PointNumbers() {
    size_t i = 0;
    for (Point* p = points_; p != nullptr; p = p->next) p->index = saved_[i++];
  }

 private:
  Point* points_;
  std::vector<int32_t> saved_;
};

// The outer rectangle's corners, freed with the record.
struct OuterCorners {
  OuterCorners() = default;
  OuterCorners(const OuterCorners&) = delete;
  OuterCorners& operator=(const OuterCorners&) = delete;
  ~OuterCorners() { FreePoints(&list); }

  Point* list = nullptr;
  Point* corner[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Makes the corners of outer, numbered after the n points.
void MakeCorners(OuterCorners* corners, const Bounds& outer, size_t n) {
  const double x[4] = {outer.minx, outer.maxx, outer.maxx, outer.minx};
  const double y[4] = {outer.miny, outer.miny, outer.maxy, outer.maxy};
  for (int i = 0; i < 4; ++i) {
    if (AddPoint(&corners->list, &corners->corner[i], x[i], y[i]) != 0) throw std::bad_alloc();
    corners->corner[i]->index = static_cast<int32_t>(n) + i;
  }
}

void Report(const Mesh& m, MeshStats* stats) {
  if (stats == nullptr) return;
  stats->located = m.counts.located;
  stats->made = m.counts.made;
  stats->exhaustive = m.counts.exhaustive;
  stats->walk_steps = m.counts.walk_steps;
  stats->searched = m.counts.searched;
  stats->irregular_made = m.irregular.made;
  stats->irregular_peak = m.irregular.peak;
  stats->wide_peak = m.irregular.wide_peak;
  stats->searched_around = m.counts.searched_around;
  stats->folded = m.folded;
}

}  // namespace

bool InMeshRange(double v) { return std::fabs(v) <= 0x1p300; }

bool MeshTakes(const Bounds& outer) {
  if (!InMeshRange(outer.minx) || !InMeshRange(outer.miny) || !InMeshRange(outer.maxx) ||
      !InMeshRange(outer.maxy))
    return false;
  double width = outer.maxx - outer.minx;
  double height = outer.maxy - outer.miny;
  return width * width >= kMinEdge2 && height * height >= kMinEdge2;
}

namespace {

// TriangulateMesh, throwing bad_alloc when memory runs out; the records
// free themselves on the way out.
int Insert(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
           MeshStats* stats, long* written) {
  const Bounds outer = OuterRectangle(bounds);
  // The points to locate by walking; outlying ones are located otherwise.
  size_t n = 0, walked = 0;
  Bounds domain = outer;
  for (const Point* p = points; p != nullptr; p = p->next, ++n) {
    if (Outlying(p)) continue;
    if (walked++ == 0) domain = {p->x, p->y, p->x, p->y};
    if (p->x < domain.minx) domain.minx = p->x;
    if (p->x > domain.maxx) domain.maxx = p->x;
    if (p->y < domain.miny) domain.miny = p->y;
    if (p->y > domain.maxy) domain.maxy = p->y;
  }
  PointNumbers numbers(points, n);
  Mesh m;
  InitMesh(&m, domain, outer, points, n);
  // The outer rectangle's two triangles, as the reference makes them.
  OuterCorners corners;
  MakeCorners(&corners, outer, n);
  Point* const* c = corners.corner;
  Triangle* first[2];
  first[0] = MeshMake(&m, c[0], c[1], c[2], OrientSign(c[0], c[1], c[2]));
  first[1] = MeshMake(&m, c[0], c[3], c[2], OrientSign(c[0], c[3], c[2]));
  MeshReconnect(&m, nullptr, 0, first, 2);
  MeshCommit(&m, c[0]);

  long messages = 0;
  Insertion ins{&m, {}, &messages};
  int serial = 1;
  for (Point* p = points; p != nullptr; p = p->next, ++serial) {
    SetProgress(progress, serial);
    MeshPrefetch(&m, p);
    if (InsertPoint(&ins, p, serial) == kMeshHandOver) {
      Report(m, stats);
      *written = messages;
      return kMeshHandOver;
    }
    MeshCommit(&m, p);
  }
  Report(m, stats);
  Point* const order[4] = {c[0], c[3], c[2], c[1]};
  MeshRemoveCorners(&m, order);
  MeshMaterialize(&m, c, points, tree);
  return 0;
}

}  // namespace

int TriangulateMesh(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                    MeshStats* stats, long* written) {
  if (stats != nullptr) *stats = MeshStats{};
  *written = 0;
  try {
    return Insert(tree, points, bounds, progress, stats, written);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
