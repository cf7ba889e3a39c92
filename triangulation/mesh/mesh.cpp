#include "triangulation/mesh/mesh.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "triangulation/mesh/exact_orient.h"

namespace {

int IndexOf(const Triangle* t, const Point* v) {
  return t->vertex[0] == v ? 0 : (t->vertex[1] == v ? 1 : 2);
}

// Makes room for k more elements, growing geometrically. May throw
// bad_alloc, before changing anything.
template <typename V>
void Room(V* v, size_t k) {
  if (v->capacity() - v->size() < k) v->reserve(std::max(2 * v->capacity(), v->size() + k + 16));
}

uint32_t& Uses(Mesh* m, const Point* v) { return m->current.uses[static_cast<size_t>(v->index)]; }

// The triangles a step made are, from now on, where their vertices are
// found: they replace every triangle the step removes.
void Around(Mesh* m, Triangle* t) {
  for (const Point* v : t->vertex) m->hints.around[static_cast<size_t>(v->index)] = MeshOf(t);
}

// The link of across (when given) to old now leads to made.
void Relink(Triangle* across, const Triangle* old, Triangle* made) {
  if (across == nullptr) return;
  for (Triangle*& n : across->neighbor)
    if (n == old) n = made;
}

// Removes tri from v's star, keeping the order of the rest.
void LeaveStar(Mesh* m, const Point* v, const MeshTriangle* tri) {
  std::vector<MeshTriangle*>& star = m->stars[static_cast<size_t>(v->index)];
  for (size_t i = star.size(); i-- > 0;)
    if (star[i] == tri) {
      star.erase(star.begin() + i);
      return;
    }
}

// The edge of t joining a and b (the index of its third vertex), or -1.
int EdgeOf(const Triangle* t, const Point* a, const Point* b) {
  for (int k = 0; k < 3; ++k) {
    const Point* u = t->vertex[(k + 1) % 3];
    const Point* v = t->vertex[(k + 2) % 3];
    if ((u == a && v == b) || (u == b && v == a)) return k;
  }
  return -1;
}

}  // namespace

void InitMesh(Mesh* m, const Bounds& domain, const Bounds& outer, const Point* points, size_t n) {
  m->region.domain = domain;
  m->region.outer = outer;
  double extent = std::max(outer.maxx - outer.minx, outer.maxy - outer.miny);
  m->region.slack = std::ldexp(extent, -30);
  // About two triangles per point live at once, and a few dozen more are
  // made and discarded within an insertion.
  SizeArena(&m->arena, 2 * n + 256);
  m->hints.grid = MakeGrid(domain, n / 2 + 1);
  m->hints.last_in_cell.assign(static_cast<size_t>(m->hints.grid.nx) * m->hints.grid.ny, -1);
  m->hints.around.assign(n + 4, nullptr);
  m->current.uses.assign(n + 4, 0);
  InitIrregularIndex(&m->irregular, domain, std::min<size_t>(n / 4 + 1, 65536));
  m->irregular.shapes.first_corner = static_cast<int32_t>(n);
  // Every vertex lies in the domain or the outer rectangle.
  double lo = 3.0 * std::min(domain.minx, outer.minx);
  double hi = 3.0 * std::max(domain.maxx, outer.maxx);
  // A triangle's key is about three times its points' abscissae: those in
  // the domain (the others lie outside the outer rectangle).
  std::vector<double> sample;
  size_t stride = n / 65536 + 1, i = 0;
  for (const Point* p = points; p != nullptr; p = p->next, ++i)
    if (i % stride == 0 && p->x >= domain.minx && p->x <= domain.maxx && p->y >= domain.miny &&
        p->y <= domain.maxy)
      sample.push_back(3.0 * p->x);
  InitTreeOrder(&m->order, lo, hi, 2 * n + 2, sample.data(), sample.size());
}

void FreeMeshBookkeeping(Mesh* m) {
  m->irregular = IrregularIndex();
  m->current = CurrentInsertion();
  m->hints = WalkHints();
  m->search = SearchSpace();
  std::vector<std::vector<MeshTriangle*>>().swap(m->stars);
}

void FreeMesh(Mesh* m) {
  FreeTreeOrder(&m->order);
  FreeArena(&m->arena);
  FreeMeshBookkeeping(m);
}

Triangle* MeshMake(Mesh* m, Point* v0, Point* v1, Point* v2, int sigma, bool long_edges) {
  Room(&m->current.fresh, 1);
  if (m->folded)
    for (const Point* v : {v0, v1, v2}) Room(&m->stars[static_cast<size_t>(v->index)], 1);
  // Shaped in place: a copy of a whole record would read back, in wide
  // pieces, what was just written field by field, which stalls.
  // The key's slot is read while the circle is worked out.
  uint64_t bits = RunKeyBits(v2->x + v1->x + v0->x);
  size_t home = RunsPrefetch(&m->order, bits);
  MeshTriangle* tri = NewTriangle(&m->arena);
  Triangle* t = &tri->t;
  if (!(long_edges || (LongEnough(v1, v2) && LongEnough(v1, v0) && LongEnough(v2, v0))) ||
      !TriangleShapeOfLongEdges(v0, v1, v2, t)) {
    Discard(&m->arena, tri);
    return nullptr;
  }
  tri->seq = m->next_seq++;  // (the shape left t.flags, the visit mark, at 0)
  tri->irregular = -1;
  tri->sigma = static_cast<int8_t>(sigma);
  tri->orient = 0;  // settled when the insertion ends, for the survivors only
  tri->state = kLiving;
  tri->fresh = true;
  tri->run = RunsAddAt(&m->order, t, tri->seq, bits, home);
  m->current.fresh.push_back(tri);
  for (const Point* v : t->vertex) ++Uses(m, v);
  if (m->folded)
    for (const Point* v : t->vertex) m->stars[static_cast<size_t>(v->index)].push_back(tri);
  ++m->counts.made;
  return t;
}

void MeshRemove(Mesh* m, Triangle* t) {
  MeshTriangle* tri = MeshOf(t);
  if (m->folded)
    for (const Point* v : t->vertex) LeaveStar(m, v, tri);
  RunsRemove(&m->order, tri->run, tri->seq);
  if (tri->fresh) {
    for (const Point* v : t->vertex) --Uses(m, v);
    tri->state = kRemoved;  // freed when the insertion ends
    return;
  }
  if (tri->irregular >= 0) UnfileIrregular(&m->irregular, static_cast<uint32_t>(tri->irregular));
  Discard(&m->arena, tri);  // its place can take one of the triangles made next
}

void MeshCommit(Mesh* m, const Point* p) {
  MeshTriangle* last = nullptr;
  for (MeshTriangle* tri : m->current.fresh) {
    if (tri->state != kLiving) {
      Discard(&m->arena, tri);
      continue;
    }
    for (const Point* v : tri->t.vertex) --Uses(m, v);
    tri->fresh = false;
    tri->orient =
        static_cast<int8_t>(OrientSign(tri->t.vertex[0], tri->t.vertex[1], tri->t.vertex[2]));
    Classify(&m->irregular, m->region, tri, m->folded);
    last = tri;
  }
  if (last != nullptr) {
    m->hints.last_in_cell[GridCell(m->hints.grid, p->x, p->y)] = p->index;
    m->hints.last_point = const_cast<Point*>(p);
  }
  // Rows and columns insert their points one after the other, each inside
  // the star just made around the one before, where a walk from elsewhere
  // in the star could cross a long fan of slivers first. Rounding may pick
  // a neighbour of the right triangle: the walk starts there all the same.
  m->hints.start = nullptr;
  m->hints.start_for = p->next;
  const Point* q = p->next;
  if (q != nullptr)
    for (MeshTriangle* tri : m->current.fresh) {
      if (tri->state != kLiving || tri->orient == 0) continue;
      const Point* const* v = tri->t.vertex;
      if (q->x < std::min({v[0]->x, v[1]->x, v[2]->x}) ||
          q->x > std::max({v[0]->x, v[1]->x, v[2]->x}) ||
          q->y < std::min({v[0]->y, v[1]->y, v[2]->y}) ||
          q->y > std::max({v[0]->y, v[1]->y, v[2]->y}))
        continue;
      bool inside = true;
      for (int i = 0; i < 3 && inside; ++i) {
        const Point* a = v[i];
        const Point* b = v[(i + 1) % 3];
        double side = (b->x - a->x) * (q->y - a->y) - (b->y - a->y) * (q->x - a->x);
        inside = tri->orient > 0 ? side >= 0 : side <= 0;
      }
      if (inside) {
        m->hints.start = tri;
        break;
      }
    }
  m->current.fresh.clear();
}

void MeshPrefetch(const Mesh* m, const Point* p) {
  const Point* next[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3 && p != nullptr; ++i) next[i] = p = p->next;
  const WalkHints& h = m->hints;
  auto cell = [&](const Point* q) -> const int32_t* {  // any coordinates: cells clamp
    return q == nullptr ? nullptr : &h.last_in_cell[GridCell(h.grid, q->x, q->y)];
  };
  if (const int32_t* c = cell(next[2])) __builtin_prefetch(c);
  if (const int32_t* c = cell(next[1]); c != nullptr && *c >= 0)
    __builtin_prefetch(&h.around[static_cast<size_t>(*c)]);
  if (const int32_t* c = cell(next[0]); c != nullptr && *c >= 0) {
    if (const MeshTriangle* t = h.around[static_cast<size_t>(*c)]) {
      __builtin_prefetch(t);
      __builtin_prefetch(reinterpret_cast<const char*>(t) + 64);
    }
  }
}

void MeshFold(Mesh* m) {
  if (m->folded) return;
  // Every living triangle, oldest first, into its vertices' stars.
  std::vector<MeshTriangle*> living;
  RunsForEach(&m->order, [&](Triangle* t, uint64_t, uint64_t) { living.push_back(MeshOf(t)); });
  std::sort(living.begin(), living.end(),
            [](const MeshTriangle* a, const MeshTriangle* b) { return a->seq < b->seq; });
  m->stars.assign(m->hints.around.size(), {});
  for (MeshTriangle* tri : living)
    for (const Point* v : tri->t.vertex) m->stars[static_cast<size_t>(v->index)].push_back(tri);
  m->folded = true;
  // From now on location finds everything in the irregular index.
  for (MeshTriangle* tri : living)
    if (!tri->fresh && tri->irregular < 0) Classify(&m->irregular, m->region, tri, m->folded);
}

namespace {

// Appends every living triangle that uses c, turning about c across the
// edges through it from the triangle the hints name, both ways. False when
// the links do not turn about c as a simple disc's do.
bool StarOf(const Mesh* m, const Point* c, std::vector<MeshTriangle*>* star) {
  MeshTriangle* start = m->hints.around[static_cast<size_t>(c->index)];
  if (m->folded || start == nullptr || start->state != kLiving || !HasVertex(&start->t, c))
    return false;
  size_t limit = m->order.size;
  star->push_back(start);
  for (int way = 1; way <= 2; ++way) {
    const Triangle* from = &start->t;
    Triangle* t = start->t.neighbor[(IndexOf(from, c) + way) % 3];
    while (t != nullptr && t != &start->t) {
      if (!HasVertex(t, c) || limit-- == 0) return false;
      star->push_back(MeshOf(t));
      int k = IndexOf(t, c);
      Triangle* next = t->neighbor[(k + 1) % 3];
      if (next == from) next = t->neighbor[(k + 2) % 3];
      from = t;
      t = next;
    }
    if (t == &start->t) break;  // all the way round
  }
  return true;
}

}  // namespace

void MeshRemoveCorners(Mesh* m, Point* const order[4]) {
  // The store removes the head of a corner's list, its newest triangle,
  // until none is left. The corners' stars hold every triangle that uses
  // one; when the links cannot say, every triangle is looked at.
  std::vector<MeshTriangle*> touching;
  bool stars = true;
  for (int i = 0; i < 4 && stars; ++i) stars = StarOf(m, order[i], &touching);
  if (!stars) {
    touching.clear();
    RunsForEach(&m->order, [&](Triangle* t, uint64_t, uint64_t) {
      for (int i = 0; i < 4; ++i)
        if (HasVertex(t, order[i])) {
          touching.push_back(MeshOf(t));
          break;
        }
    });
  }
  std::sort(touching.begin(), touching.end(),
            [](const MeshTriangle* a, const MeshTriangle* b) { return a->seq > b->seq; });
  touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
  for (int i = 0; i < 4; ++i)
    for (MeshTriangle* tri : touching)
      if (tri->state == kLiving && HasVertex(&tri->t, order[i])) MeshRemove(m, &tri->t);
}

void MeshReconnect(Mesh* m, Triangle* const* old, int old_count, Triangle* const* made,
                   int made_count) {
  if (m->folded) return;  // the links are no longer used
  for (int i = 0; i < made_count; ++i) Around(m, made[i]);
  for (int i = 0; i < made_count; ++i)
    for (int j = i + 1; j < made_count; ++j) {
      Triangle* s = made[i];
      Triangle* u = made[j];
      for (int k = 0; k < 3; ++k) {
        int l = EdgeOf(u, s->vertex[(k + 1) % 3], s->vertex[(k + 2) % 3]);
        if (l < 0) continue;
        s->neighbor[k] = u;
        u->neighbor[l] = s;
      }
    }
  for (int i = 0; i < old_count; ++i) {
    const Triangle* r = old[i];
    for (int k = 0; k < 3; ++k) {
      Triangle* outside = r->neighbor[k];
      bool inner = false;
      for (int j = 0; j < old_count; ++j) inner |= outside == old[j] && outside != nullptr;
      if (inner) continue;
      const Point* a = r->vertex[(k + 1) % 3];
      const Point* b = r->vertex[(k + 2) % 3];
      int found = 0;
      for (int j = 0; j < made_count; ++j) {
        int l = EdgeOf(made[j], a, b);
        if (l < 0) continue;
        ++found;
        made[j]->neighbor[l] = outside;
        if (outside != nullptr) {
          int back = EdgeOf(outside, a, b);
          if (back >= 0) outside->neighbor[back] = made[j];
        }
      }
      if (found != 1) {  // not the simple disc assumed
        MeshFold(m);
        return;
      }
    }
  }
}

void MeshSplitLinks(Mesh* m, Triangle* t, Triangle* const made[3]) {
  if (m->folded) return;  // the links are no longer used
  for (int k = 0; k < 3; ++k) Around(m, made[k]);
  // made[k] and made[j] share the edge from p to the third vertex, opposite
  // slot j in made[k] and slot k in made[j]; made[k] keeps t's edge k, whose
  // one outer triangle it takes over (as MeshReconnect finds them).
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      if (j != k) made[k]->neighbor[j] = made[j];
  for (int k = 0; k < 3; ++k) {
    Triangle* outside = t->neighbor[k];
    made[k]->neighbor[k] = outside;
    if (outside == nullptr) continue;
    int back = EdgeOf(outside, t->vertex[(k + 1) % 3], t->vertex[(k + 2) % 3]);
    if (back >= 0) outside->neighbor[back] = made[k];
  }
}

void MeshFlipLinks(Mesh* m, Triangle* t, Triangle* n, const Point* a, const Point* b, Triangle* t0,
                   Triangle* t1) {
  if (m->folded) return;  // the links are no longer used
  // t0 = (p, d, a), t1 = (p, d, b): edge 0 faces p (n's side), edge 1 faces
  // d (t's side), edge 2 is the new edge p d.
  Triangle* n_da = n->neighbor[IndexOf(n, b)];
  Triangle* n_db = n->neighbor[IndexOf(n, a)];
  Triangle* t_pa = t->neighbor[IndexOf(t, b)];
  Triangle* t_pb = t->neighbor[IndexOf(t, a)];
  t0->neighbor[0] = n_da;
  t0->neighbor[1] = t_pa;
  t0->neighbor[2] = t1;
  t1->neighbor[0] = n_db;
  t1->neighbor[1] = t_pb;
  t1->neighbor[2] = t0;
  Around(m, t0);
  Around(m, t1);
  Relink(n_da, n, t0);
  Relink(n_db, n, t1);
  Relink(t_pa, t, t0);
  Relink(t_pb, t, t1);
}

Triangle* FoldedNeighbor(const Mesh* m, const Triangle* t, int k, Point** far) {
  // The store scans a's list, newest first, for a triangle that is not t
  // and uses b.
  const Point* a = t->vertex[(k + 1) % 3];
  const Point* b = t->vertex[(k + 2) % 3];
  const std::vector<MeshTriangle*>& star = m->stars[static_cast<size_t>(a->index)];
  *far = nullptr;
  for (size_t i = star.size(); i-- > 0;) {
    Triangle* n = &star[i]->t;
    if (n == t || !HasVertex(n, b)) continue;
    for (Point* v : n->vertex)
      if (v != a && v != b) *far = v;
    return n;
  }
  return nullptr;
}
