#include "triangulation/mesh/mesh_delaunay.h"

#include <cmath>
#include <new>
#include <vector>

#include "core/point_list.h"
#include "triangulation/insertion.h"
#include "triangulation/mesh/exact_orient.h"
#include "triangulation/mesh/locate.h"
#include "triangulation/mesh/materialize.h"
#include "triangulation/mesh/mesh.h"
#include "triangulation/triangle_tree.h"

namespace {

bool Outlying(const Point* p) { return !InMeshRange(p->x) || !InMeshRange(p->y); }

// A point with an outlying coordinate lies outside the outer rectangle.
// It is located by trying every triangle, which is exact for any
// coordinates, and its fate is read from the shapes the insertion would
// make, without making them: when it is dropped, as it nearly always is (no
// triangle of the mesh reaches that far, but for the rounding of a sliver),
// the mesh stays as it was; triangles made and removed again within one
// insertion leave no trace in the tree. When it would become a vertex, the
// insertion hands over to the tree store.
int InsertOutlying(Mesh* m, Point* p, InsertionMessages* messages) {
  Triangle* t = MeshLocateEvery(m, p);
  if (t == nullptr) {
    NoEnclosingTriangle(messages, p);
    return 0;
  }
  Triangle shape;
  Point* v[3] = {t->vertex[0], t->vertex[1], t->vertex[2]};
  if (TriangleShape(p, v[1], v[2], &shape) && TriangleShape(v[0], p, v[2], &shape) &&
      TriangleShape(v[0], v[1], p, &shape))
    return kMeshHandOver;
  int k = EdgeToSplit(t, p);
  if (k < 0) {
    DroppedNear(messages, t, p);
    return 0;
  }
  Point* vk = v[k];
  Point* d;
  if (MeshNeighbor(m, t, vk, &d) == nullptr) return 0;
  Point* e0;
  Point* e1;
  EdgeEnds(t, k, &e0, &e1);
  if (TriangleShape(vk, e0, p, &shape) && TriangleShape(d, e0, p, &shape) &&
      TriangleShape(vk, e1, p, &shape) && TriangleShape(d, e1, p, &shape))
    return kMeshHandOver;
  CanNotInsertPoint(messages, p, t, d);
  return 0;
}

// The mesh as the insertion's store (insertion.h). When memory runs out its
// members throw bad_alloc, which TriangulateMesh catches.
struct MeshStore {
  Mesh* m;

  Triangle* Locate(const Point* p) { return MeshLocate(m, p); }
  int Make(Point* v0, Point* v1, Point* v2, const Triangle* from, int turn, bool long_edges,
           Triangle** out) {
    *out = MeshMake(m, v0, v1, v2, MeshOf(from)->sigma * turn, long_edges);
    return 0;
  }
  void Remove(Triangle* t) { MeshRemove(m, t); }
  Triangle* Neighbor(const Triangle* t, const Point* apex, Point** far) {
    return MeshNeighbor(m, t, apex, far);
  }
  int Begin(Point* p, InsertionMessages* messages) {
    MeshPrefetch(m, p);
    return Outlying(p) ? InsertOutlying(m, p, messages) : kInsertBySteps;
  }
  void Replaced(Triangle* t, Triangle* const made[3]) { MeshSplitLinks(m, t, made); }
  void Replaced(Triangle* t, Triangle* n, const Point* e0, const Point* e1, Triangle* const s[4]) {
    if (!m->folded && !Coherent(t, n, e0, e1)) MeshFold(m);
    Triangle* old[2] = {t, n};
    MeshReconnect(m, old, 2, s, 4);
  }
  void Flipped(Triangle* t, Triangle* n, const Point* a, const Point* b, const Point* d,
               Triangle* t0, Triangle* t1) {
    // A flip onto an edge the mesh already has would make it more than a
    // simple disc: d had a triangle of this insertion before t0 and t1.
    if (!m->folded && (FreshUses(m, d) > 2 || !Coherent(t, n, a, b))) MeshFold(m);
    MeshFlipLinks(m, t, n, a, b, t0, t1);
  }
  void Committed(const Point* p) { MeshCommit(m, p); }
};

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
           MeshStats* stats, long* written, HeldMessages* held) {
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

  MeshStore store{&m};
  Insertion<MeshStore> ins{&store, {}, {}};
  ins.messages.held = held;
  int result = InsertPoints(&ins, points, progress);
  if (stats != nullptr) stats->dropped = ins.messages.dropped;
  if (result != 0) {
    Report(m, stats);
    *written = ins.messages.due;
    return result;
  }
  Report(m, stats);
  Point* const order[4] = {c[0], c[3], c[2], c[1]};
  MeshRemoveCorners(&m, order);
  MeshMaterialize(&m, c, points, tree);
  return 0;
}

}  // namespace

int TriangulateMesh(TriangleTree* tree, Point* points, const Bounds& bounds, Progress* progress,
                    MeshStats* stats, long* written, HeldMessages* held) {
  if (stats != nullptr) *stats = MeshStats{};
  *written = 0;
  try {
    return Insert(tree, points, bounds, progress, stats, written, held);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
