#include "triangulation/mesh/locate.h"

#include <cmath>

#include "triangulation/mesh/error_bounds.h"
#include "triangulation/mesh/exact_orient.h"
#include "triangulation/triangle_tree.h"

namespace {

constexpr int kWalkLimit = 1 << 12;
constexpr size_t kSearchLimit = 1 << 14;

// (b - a) x (p - a) in floating point, with a bound on its error.
double OrientEstimate(const Point* a, const Point* b, const Point* p, double* err) {
  double l = (b->x - a->x) * (p->y - a->y);
  double r = (b->y - a->y) * (p->x - a->x);
  *err = kErr * (std::fabs(l) + std::fabs(r)) + kTiny;
  return l - r;
}

double Span(const Point* a, const Point* b) {  // at least |b - a|
  return (std::fabs(b->x - a->x) + std::fabs(b->y - a->y)) * (1 + kErr);
}

// True unless t (regular, so its orientation is known) certainly lies
// farther than the slack from p: each edge line is then within the slack.
bool NearTriangle(const Mesh* m, const Triangle* t, int orient, const Point* p) {
  for (int i = 0; i < 3; ++i) {
    const Point* a = t->vertex[i];
    const Point* b = t->vertex[(i + 1) % 3];
    double err;
    double v = orient * OrientEstimate(a, b, p, &err);
    if (v < -(m->region.slack * Span(a, b) + err)) return false;
  }
  return true;
}

// True unless the segment ab certainly lies farther than the slack from p.
bool NearEdge(const Mesh* m, const Point* a, const Point* b, const Point* p) {
  double s = m->region.slack * (1 + 1e-9);
  if (p->x < std::fmin(a->x, b->x) - s || p->x > std::fmax(a->x, b->x) + s) return false;
  if (p->y < std::fmin(a->y, b->y) - s || p->y > std::fmax(a->y, b->y) + s) return false;
  double err;
  double v = OrientEstimate(a, b, p, &err);
  return std::fabs(v) <= m->region.slack * Span(a, b) + err;
}

// True when p, moved as OrientPerturbed moves it, lies inside t.
bool ContainsMoved(const Triangle* t, int orient, const Point* p) {
  if (orient == 0) return false;
  for (int i = 0; i < 3; ++i)
    if (OrientPerturbed(t->vertex[i], t->vertex[(i + 1) % 3], p) != orient) return false;
  return true;
}

// A triangle near p to start walking from.
Triangle* StartNear(Mesh* m, const Point* p) {
  if (m->hints.start_for == p && m->hints.start != nullptr) return &m->hints.start->t;
  const Grid& g = m->hints.grid;
  size_t cell = GridCell(g, p->x, p->y);
  int cx = static_cast<int>(cell % g.nx), cy = static_cast<int>(cell / g.nx);
  for (int r = 0; r <= 2; ++r)
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x) {
        if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) continue;
        if (r > 0 && x != cx - r && x != cx + r && y != cy - r && y != cy + r) continue;
        int32_t q = m->hints.last_in_cell[static_cast<size_t>(y) * g.nx + x];
        if (q >= 0) return &m->hints.around[static_cast<size_t>(q)]->t;
      }
  if (m->hints.last_point != nullptr)
    return &m->hints.around[static_cast<size_t>(m->hints.last_point->index)]->t;
  return RunsAny(&m->order);
}

// Walks from a nearby triangle towards p, crossing an edge that has p on its
// far side, until a triangle contains the moved p. None when the walk leaves
// the mesh, meets a flat triangle or runs too long; *last then receives the
// triangle it stopped in (none when it left the mesh).
Triangle* Walk(Mesh* m, const Point* p, Triangle** last) {
  Triangle* t = StartNear(m, p);
  *last = t;
  for (int step = 0; t != nullptr && step < kWalkLimit; ++step) {
    *last = t;
    int orient = MeshOf(t)->orient;
    if (orient == 0) return nullptr;
    // Starting the edge tests at a random edge keeps the walk from circling.
    m->search.walk_state = m->search.walk_state * 1103515245u + 12345u;
    int first = static_cast<int>((m->search.walk_state >> 16) % 3);
    for (const Triangle* n : t->neighbor) {  // the next step is one of them
      if (n == nullptr) continue;
      __builtin_prefetch(n);
      __builtin_prefetch(reinterpret_cast<const char*>(n) + 64);
    }
    Triangle* next = nullptr;
    for (int j = 0; j < 3; ++j) {
      int i = (first + j) % 3;
      const Point* a = t->vertex[(i + 1) % 3];
      const Point* b = t->vertex[(i + 2) % 3];
      if (OrientPerturbed(a, b, p) != orient) {
        next = t->neighbor[i];
        if (next == nullptr) *last = nullptr;
        break;
      }
    }
    if (next == nullptr) {
      m->counts.walk_steps += step;
      return *last == nullptr ? nullptr : t;
    }
    t = next;
  }
  return nullptr;
}

// Where the mesh lies folded, the walk can circle. Then the triangles around
// where it stopped are searched in breadth-first order for a right-way-up
// one containing the moved p. REQUIRES: a fresh round.
Triangle* SearchAround(Mesh* m, Triangle* from, const Point* p) {
  std::vector<Triangle*>& queue = m->search.found;
  queue.clear();
  queue.push_back(from);
  MeshVisit(from) = m->search.round;
  for (size_t i = 0; i < queue.size() && i < kSearchLimit; ++i) {
    Triangle* t = queue[i];
    const MeshTriangle* tri = MeshOf(t);
    if (tri->sigma * tri->orient > 0 && ContainsMoved(t, tri->orient, p)) return t;
    for (Triangle* n : t->neighbor) {
      if (n == nullptr || MeshVisit(n) == m->search.round) continue;
      MeshVisit(n) = m->search.round;
      queue.push_back(n);
    }
  }
  return nullptr;
}

void NewRound(Mesh* m) {
  if (++m->search.round == 0) {  // the marks wrapped around: clear them
    RunsForEach(&m->order, [](Triangle* t, uint64_t, uint64_t) { MeshVisit(t) = 0; });
    for (IrregularEntry& e : m->irregular.entries) e.seeded = 0;
    m->search.round = 1;
  }
}

uint64_t SeqOf(const Triangle* t) { return MeshOf(t)->seq; }

Triangle* FirstReached(Mesh* m, const std::vector<Triangle*>& candidates, const Point* p) {
  if (candidates.empty()) return nullptr;
  const Triangle* best = candidates[0];
  for (size_t i = 1; i < candidates.size(); ++i)
    best =
        RunsFirstReached(&m->order, best, SeqOf(best), candidates[i], SeqOf(candidates[i]), p->x);
  return const_cast<Triangle*>(best);
}

Triangle* TryEvery(Mesh* m, const Point* p) {
  ++m->counts.exhaustive;
  m->search.candidates.clear();
  RunsForEach(&m->order, [&](Triangle* t, uint64_t, uint64_t) {
    if (InsideTriangle(t, p)) m->search.candidates.push_back(t);
  });
  return FirstReached(m, m->search.candidates, p);
}

// Once the mesh is folded, every triangle is in the irregular index.
Triangle* FromIndexAlone(Mesh* m, const Point* p) {
  m->search.candidates.clear();
  auto consider = [&](uint32_t slot) {
    const IrregularEntry& e = m->irregular.entries[slot];
    if (InIrregular(e, p) && InsideTriangle(e.triangle, p))
      m->search.candidates.push_back(e.triangle);
  };
  for (uint32_t slot : m->irregular.cell_lists[GridCell(m->irregular.cells, p->x, p->y)])
    consider(slot);
  for (uint32_t slot : m->irregular.wide) consider(slot);
  return FirstReached(m, m->search.candidates, p);
}

void Reach(Mesh* m, Triangle* t) {
  if (MeshVisit(t) == m->search.round) return;
  MeshVisit(t) = m->search.round;
  m->search.found.push_back(t);
}

// True when the irregular index's lookup found t (irregular) this round.
bool Seeded(const Mesh* m, const Triangle* t) {
  return m->irregular.entries[static_cast<size_t>(MeshOf(t)->irregular)].seeded == m->search.round;
}

}  // namespace

Triangle* MeshLocateEvery(Mesh* m, const Point* p) {
  ++m->counts.located;
  return TryEvery(m, p);
}

Triangle* MeshLocate(Mesh* m, const Point* p) {
  ++m->counts.located;
  // Near the outer rectangle the disc could leave the mesh.
  const Bounds& o = m->region.outer;
  double margin = 2 * m->region.slack;
  if (!(p->x > o.minx + margin && p->x < o.maxx - margin && p->y > o.miny + margin &&
        p->y < o.maxy - margin))
    return TryEvery(m, p);

  if (m->folded) return FromIndexAlone(m, p);
  NewRound(m);
  Triangle* stop;
  Triangle* start = Walk(m, p, &stop);
  if (start == nullptr && stop != nullptr) {
    ++m->counts.searched_around;
    start = SearchAround(m, stop, p);
  }
  if (start == nullptr) return TryEvery(m, p);

  NewRound(m);
  std::vector<Triangle*>& found = m->search.found;
  found.clear();

  // Every irregular triangle that can pass InsideTriangle at p, or touches
  // the disc around it.
  auto seed = [&](uint32_t slot) {
    const IrregularEntry& e = m->irregular.entries[slot];
    if (!InIrregular(e, p)) return;
    Reach(m, e.triangle);
    m->irregular.entries[slot].seeded = m->search.round;
  };
  for (uint32_t slot : m->irregular.cell_lists[GridCell(m->irregular.cells, p->x, p->y)])
    seed(slot);
  for (uint32_t slot : m->irregular.wide) seed(slot);

  Reach(m, start);

  // Everything touching the disc around p, across edges that touch it.
  for (size_t i = 0; i < found.size(); ++i) {
    Triangle* t = found[i];
    const MeshTriangle* tri = MeshOf(t);
    bool near = tri->irregular < 0 ? NearTriangle(m, t, tri->orient, p) : Seeded(m, t);
    if (!near) continue;
    for (int k = 0; k < 3; ++k) {
      Point* a = t->vertex[k];
      Point* b = t->vertex[(k + 1) % 3];
      if (!NearEdge(m, a, b, p)) continue;
      Triangle* n = t->neighbor[(k + 2) % 3];
      if (n != nullptr) Reach(m, n);
    }
  }
  m->counts.searched += found.size();

  // The covering count: right-way-up triangles over the moved point are one
  // more than upside-down ones, all of which are irregular and so found.
  int up = 0, down = 0;
  for (const Triangle* t : found) {
    const MeshTriangle* tri = MeshOf(t);
    if (!ContainsMoved(t, tri->orient, p)) continue;
    if (tri->sigma * tri->orient > 0)
      ++up;
    else
      ++down;
  }
  if (up != down + 1) return TryEvery(m, p);

  m->search.candidates.clear();
  for (Triangle* t : found)
    if (InsideTriangle(t, p)) m->search.candidates.push_back(t);
  return FirstReached(m, m->search.candidates, p);
}
