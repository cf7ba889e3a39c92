#include "triangulation/fast/fast_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "triangulation/fast/big_block.h"
#include "triangulation/fast/exact_orient.h"

namespace {

// Bound on the relative rounding error of a difference of two products of
// coordinate differences (about 4 * 2^-53, with room for evaluating the
// bound itself), and an absolute floor that covers underflow.
constexpr double kErr = 1e-15;
constexpr double kTiny = 1e-290;
constexpr double kEpsilon = 1.1102230246251565e-16;  // 2^-53

// Triangles per arena allocation: about 8 MiB.
constexpr size_t kChunk = (size_t(8) << 20) / sizeof(MeshTriangle);

Grid MakeGrid(const Bounds& b, size_t cells) {
  Grid g;
  double w = b.maxx - b.minx, h = b.maxy - b.miny;
  double side = std::max(w, h);
  if (!(side > 0.0)) side = 1.0;
  if (w < side * 1e-3) w = side * 1e-3;
  if (h < side * 1e-3) h = side * 1e-3;
  if (cells < 1) cells = 1;
  g.size = std::sqrt(w * h / static_cast<double>(cells));
  g.minx = b.minx;
  g.miny = b.miny;
  g.nx = static_cast<int>(std::min(4096.0, std::floor(w / g.size) + 1.0));
  g.ny = static_cast<int>(std::min(4096.0, std::floor(h / g.size) + 1.0));
  return g;
}

int Cell(double v, double origin, double size, int n) {
  double c = std::floor((v - origin) / size);
  if (!(c > 0.0)) return 0;  // also NaN
  if (c >= n - 1) return n - 1;
  return static_cast<int>(c);
}

bool Has(const Triangle* t, const Point* v) {
  return t->vertex[0] == v || t->vertex[1] == v || t->vertex[2] == v;
}

int IndexOf(const Triangle* t, const Point* v) {
  return t->vertex[0] == v ? 0 : (t->vertex[1] == v ? 1 : 2);
}

// +1 when y follows x in the cyclic order of v, -1 when it precedes it.
int Direction(const Point* const v[3], const Point* x, const Point* y) {
  int i = v[0] == x ? 0 : (v[1] == x ? 1 : 2);
  return v[(i + 1) % 3] == y ? 1 : -1;
}

MeshTriangle* NewTriangle(Mesh* m) {
  if (m->free_triangles != nullptr) {
    MeshTriangle* x = m->free_triangles;
    m->free_triangles = M(x->t.right);
    return x;
  }
  if (m->chunks.empty() || m->chunk_used == kChunk) {
    void* block = AllocateBigBlock(kChunk * sizeof(MeshTriangle));
    if (block == nullptr) return nullptr;
    try {
      m->chunks.push_back(static_cast<MeshTriangle*>(block));
    } catch (const std::bad_alloc&) {
      FreeBigBlock(block);
      return nullptr;
    }
    m->chunk_used = 0;
  }
  return new (m->chunks.back() + m->chunk_used++) MeshTriangle;
}

void Discard(Mesh* m, MeshTriangle* x) {
  x->state = kUnused;
  x->t.right = m->free_triangles != nullptr ? &m->free_triangles->t : nullptr;
  m->free_triangles = x;
}

// The stretch of the key range holding key; ascending with the key.
size_t KeyBucket(const Mesh* m, double key) {
  double b = std::floor((key - m->key_min) * m->key_scale);
  if (!(b > 0.0)) return 0;  // also NaN
  size_t last = m->key_count.size() - 1;
  return b >= static_cast<double>(last) ? last : static_cast<size_t>(b);
}

// True when the index surely holds a triangle whose key lies strictly
// between the keys lo and hi: a stretch strictly between theirs is not
// empty. False when that is not known.
bool IndexedBetween(const Mesh* m, double lo, double hi) {
  size_t from = KeyBucket(m, lo) + 1, to = KeyBucket(m, hi);
  for (size_t b = from, tried = 0; b < to && tried < 32; ++b, ++tried)
    if (m->key_count[b] != 0) return true;
  return false;
}

uint64_t KeyBits(double key) {
  if (key == 0.0) key = 0.0;  // -0 is the same key
  uint64_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  return bits;
}

// The key's first slot. Keys are often round numbers whose low bits are all
// zero, so every bit is mixed into the ones taken.
size_t KeyHome(const Mesh* m, uint64_t bits) {
  bits ^= bits >> 33;
  bits *= 0xFF51AFD7ED558CCDu;
  bits ^= bits >> 33;
  bits *= 0xC4CEB9FE1A85EC53u;
  bits ^= bits >> 33;
  return static_cast<size_t>(bits) & (m->keys.size() - 1);
}

// The slot of the key's bits, or the free slot where they belong.
size_t KeySlotOf(const Mesh* m, uint64_t bits) {
  size_t mask = m->keys.size() - 1;
  size_t i = KeyHome(m, bits);
  while (m->keys[i].count != 0 && m->keys[i].bits != bits) i = (i + 1) & mask;
  return i;
}

bool KeyFiled(const Mesh* m, double key) { return m->keys[KeySlotOf(m, KeyBits(key))].count != 0; }

// Counts one more triangle of the index with this key. May throw bad_alloc
// before changing anything.
void AddKey(Mesh* m, double key) {
  if (2 * (m->keys_used + 1) > m->keys.size()) {
    std::vector<Mesh::KeySlot> old(m->keys.size() * 2, Mesh::KeySlot{0, 0});
    old.swap(m->keys);
    for (const Mesh::KeySlot& k : old)
      if (k.count != 0) m->keys[KeySlotOf(m, k.bits)] = k;
  }
  uint64_t bits = KeyBits(key);
  Mesh::KeySlot& k = m->keys[KeySlotOf(m, bits)];
  if (k.count == 0) {
    k.bits = bits;
    ++m->keys_used;
  }
  ++k.count;
}

// Counts one triangle less; the last one frees the slot, moving later
// slots of the probe run back so that every key stays reachable.
void DropKey(Mesh* m, double key) {
  size_t mask = m->keys.size() - 1;
  size_t i = KeySlotOf(m, KeyBits(key));
  if (--m->keys[i].count != 0) return;
  --m->keys_used;
  for (size_t j = (i + 1) & mask; m->keys[j].count != 0; j = (j + 1) & mask) {
    size_t home = KeyHome(m, m->keys[j].bits);
    // j's key may move to i when its home does not lie cyclically in (i, j].
    bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    m->keys[i] = m->keys[j];
    m->keys[j].count = 0;
    i = j;
  }
}

// The first triangle of the delta not before (key, seq).
size_t DeltaPlace(const Mesh* m, double key, uint64_t seq) {
  return OrderPlace(m->delta.data(), m->delta.size(), key, seq);
}

// Makes room for k more elements, growing geometrically. May throw
// bad_alloc, before changing anything.
template <typename V>
void Room(V* v, size_t k) {
  if (v->capacity() - v->size() < k) v->reserve(std::max(2 * v->capacity(), v->size() + k + 16));
}

uint32_t& Uses(Mesh* m, const Point* v) { return m->uses[static_cast<size_t>(v->index)]; }

// The triangles a step made are, from now on, where their vertices are
// found: they replace every triangle the step removes.
void Around(Mesh* m, Triangle* t) {
  for (const Point* v : t->vertex) m->around[static_cast<size_t>(v->index)] = M(t);
}

// x's link to old now leads to made.
void Relink(Triangle* x, const Triangle* old, Triangle* made) {
  if (x == nullptr) return;
  for (Triangle*& n : x->neighbor)
    if (n == old) n = made;
}

// Removes x from v's star, keeping the order of the rest.
void LeaveStar(Mesh* m, const Point* v, const MeshTriangle* x) {
  std::vector<MeshTriangle*>& star = m->stars[static_cast<size_t>(v->index)];
  for (size_t i = star.size(); i-- > 0;)
    if (star[i] == x) {
      star.erase(star.begin() + i);
      return;
    }
}

// InsideTriangle(t, p) implies that p has all barycentric coordinates >=
// -eta with eta = Numerator(...) / (ad - ed) + 4 epsilon, for |p - v0| at
// most (qx, qy) per axis. a = v1 - v0, b = v2 - v0 as InsideTriangle computes
// them, ad its |determinant| and ed the bound on that determinant's error
// (ad > ed): the error bounds of the two quotients' numerators and twice the
// determinant's.
double Numerator(double ax, double ay, double bx, double by, double ed, double qx, double qy) {
  double eu = kErr * (qx * std::fabs(by) + qy * std::fabs(bx));
  double ew = kErr * (std::fabs(ax) * qy + std::fabs(ay) * qx);
  return eu + ew + 2.02 * ed + kTiny;
}

// The cells the entry's region may reach: the strip around its line, in the
// box, walked column by column (or row by row for a steep line). Neighbouring
// columns overlap a little, so that rounding never loses a cell.
template <typename Visit>
void ForEachCell(const Grid& g, const IrregularEntry& e, Visit visit) {
  bool flat = std::fabs(e.dx) >= std::fabs(e.dy);
  // Along: the axis walked; across: the other one.
  double a0 = flat ? e.minx : e.miny, a1 = flat ? e.maxx : e.maxy;
  double c0 = flat ? e.miny : e.minx, c1 = flat ? e.maxy : e.maxx;
  double ga = flat ? g.minx : g.miny, gc = flat ? g.miny : g.minx;
  int na = flat ? g.nx : g.ny, nc = flat ? g.ny : g.nx;
  double oa = flat ? e.ox : e.oy, oc = flat ? e.oy : e.ox;
  double da = flat ? e.dx : e.dy, dc = flat ? e.dy : e.dx;
  double slope = dc / da;
  double thick = e.half_width * std::sqrt(da * da + dc * dc) / std::fabs(da) * (1 + 1e-9);
  int first = Cell(a0, ga, g.size, na), last = Cell(a1, ga, g.size, na);
  for (int i = first; i <= last; ++i) {
    double lo = i == 0 ? a0 : std::max(a0, ga + (i - 1e-6) * g.size);
    double hi = i == na - 1 ? a1 : std::min(a1, ga + (i + 1 + 1e-6) * g.size);
    double y0 = oc + (lo - oa) * slope, y1 = oc + (hi - oa) * slope;
    double margin = 1e-12 * (std::fabs(oc) + std::fabs(y0) + std::fabs(y1)) + thick;
    double from = std::max(c0, std::min(y0, y1) - margin);
    double to = std::min(c1, std::max(y0, y1) + margin);
    if (!(from <= to)) continue;
    for (int j = Cell(from, gc, g.size, nc), end = Cell(to, gc, g.size, nc); j <= end; ++j)
      visit(flat ? static_cast<size_t>(j) * g.nx + i : static_cast<size_t>(i) * g.nx + j);
  }
}

// Files t as irregular, with the box (before clipping to the query domain)
// and the strip of half-width w around the line through v0 and v2. May
// throw bad_alloc, leaving the indexes partly updated.
void FileIrregular(Mesh* m, MeshTriangle* x, double minx, double miny, double maxx, double maxy,
                   double w) {
  if (m->free_irregular == UINT32_MAX) {
    m->irregular.emplace_back();
    m->irregular.back().next_free = UINT32_MAX;
    m->free_irregular = static_cast<uint32_t>(m->irregular.size() - 1);
  }
  uint32_t slot = m->free_irregular;
  IrregularEntry& e = m->irregular[slot];
  m->free_irregular = e.next_free;
  x->irregular = static_cast<int32_t>(slot);
  Triangle* t = &x->t;
  e.triangle = t;
  const Bounds& d = m->domain;
  double s = m->slack;
  // NaN-safe clipping: a bound that is not a number covers everything.
  e.minx = minx > d.minx - s ? minx : d.minx - s;
  e.miny = miny > d.miny - s ? miny : d.miny - s;
  e.maxx = maxx < d.maxx + s ? maxx : d.maxx + s;
  e.maxy = maxy < d.maxy + s ? maxy : d.maxy + s;
  e.ox = t->vertex[0]->x;
  e.oy = t->vertex[0]->y;
  e.dx = t->vertex[2]->x - e.ox;
  e.dy = t->vertex[2]->y - e.oy;
  e.half_width = w < HUGE_VAL ? w : HUGE_VAL;  // also NaN
  e.filed = 0;
  e.seeded = 0;
  ++m->counts.irregular_made;
  ++m->irregular_live;
  m->counts.irregular_peak = std::max<uint64_t>(m->counts.irregular_peak, m->irregular_live);
  if (!(e.minx <= e.maxx && e.miny <= e.maxy)) return;  // out of every query's reach
  size_t cells = 0;
  size_t limit = 4 * static_cast<size_t>(m->cells.nx + m->cells.ny);
  if (e.half_width < HUGE_VAL) ForEachCell(m->cells, e, [&](size_t) { ++cells; });
  if (e.half_width < HUGE_VAL && cells <= limit) {
    e.filed = 1;
    ForEachCell(m->cells, e, [&](size_t c) { m->cell_lists[c].push_back(slot); });
  } else {
    e.filed = 2;
    m->wide.push_back(slot);
    m->counts.wide_peak = std::max<uint64_t>(m->counts.wide_peak, m->wide.size());
  }
}

void UnfileIrregular(Mesh* m, uint32_t slot) {
  IrregularEntry& e = m->irregular[slot];
  if (e.filed == 1) {
    ForEachCell(m->cells, e, [&](size_t c) {
      std::vector<uint32_t>& list = m->cell_lists[c];
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == slot) {
          list[i] = list.back();
          list.pop_back();
          break;
        }
    });
  } else if (e.filed == 2) {
    auto it = std::find(m->wide.begin(), m->wide.end(), slot);
    *it = m->wide.back();
    m->wide.pop_back();
  }
  e.next_free = m->free_irregular;
  m->free_irregular = slot;
  --m->irregular_live;
}

// Decides whether t is regular: positive in the disc's orientation, and
// InsideTriangle(t, p) true only for p within m->slack of t. Files it as
// irregular otherwise, and always once the mesh is folded.
void Classify(Mesh* m, MeshTriangle* x) {
  const Triangle* t = &x->t;
  const Point* v0 = t->vertex[0];
  const Point* v1 = t->vertex[1];
  const Point* v2 = t->vertex[2];
  const Bounds& dom = m->domain;
  const double inf = HUGE_VAL;
  // The differences and determinant exactly as InsideTriangle forms them.
  double ax = v1->x - v0->x, ay = v1->y - v0->y;
  double bx = v2->x - v0->x, by = v2->y - v0->y;
  double d = ax * by - ay * bx;
  double ad = std::fabs(d);
  double ed = kErr * (std::fabs(ax * by) + std::fabs(ay * bx)) + kTiny;
  double qx = std::max(std::fabs(dom.minx - v0->x), std::fabs(dom.maxx - v0->x)) * (1 + kErr);
  double qy = std::max(std::fabs(dom.miny - v0->y), std::fabs(dom.maxy - v0->y)) * (1 + kErr);
  bool sure = x->orient != 0 && ad > 2.0 * ed;
  double diam = std::max({std::fabs(ax) + std::fabs(ay), std::fabs(bx) + std::fabs(by),
                          std::fabs(bx - ax) + std::fabs(by - ay)}) *
                (1 + kErr);
  double eta = HUGE_VAL;
  if (sure) {
    // The margin for points anywhere in the domain; then, since a point with
    // coordinates >= -eta lies within (2 + 3 eta) diam of v0, again for that
    // reach, which no longer depends on the domain.
    double spare = ad - ed;
    double first = Numerator(ax, ay, bx, by, ed, qx, qy);
    double reach = 3.05 * diam;  // for eta <= 1/3
    if (!(3.0 * first <= 0.99 * spare))
      reach = (2.0 + 3.0 * (first / spare + 4.0 * kEpsilon)) * diam;
    reach *= 1 + kErr;
    double second = Numerator(ax, ay, bx, by, ed, std::min(qx, reach), std::min(qy, reach));
    // Regular when 3 eta diam <= slack, eta = second / spare + 4 epsilon;
    // compared without dividing.
    bool positive = x->sigma * x->orient > 0;
    double room = m->slack * (1 - 1e-12) - 12.0 * kEpsilon * diam;
    if (positive && 3.0 * diam * second <= room * spare && !m->folded) return;
    eta = second / spare + 4.0 * kEpsilon;
  }
  // InsideTriangle's first quotient lies in [0, 1]: its numerator, the
  // distance from the line v0 v2 times |v2 - v0|, is at most about |d|.
  double blen = std::sqrt(bx * bx + by * by) * (1 - kErr);
  double eu = kErr * (qx * std::fabs(by) + qy * std::fabs(bx)) + kTiny;
  double w = ((1 + 8 * kEpsilon) * ad + eu + 2 * ed) / blen * (1 + kErr) + m->slack;
  if (!sure || !(eta < 1e100)) {
    // The sign of the determinant is not certain (or the margin is out of
    // all proportion): only the strip bounds the region.
    FileIrregular(m, x, -inf, -inf, inf, inf, w);
    return;
  }
  // Coordinates >= -eta: the triangle grown by 1 + 3 eta about its centroid.
  double k = 1.0 + 3.0 * eta;
  double gx = (v0->x + v1->x + v2->x) / 3.0, gy = (v0->y + v1->y + v2->y) / 3.0;
  double minx = std::min({v0->x, v1->x, v2->x}), maxx = std::max({v0->x, v1->x, v2->x});
  double miny = std::min({v0->y, v1->y, v2->y}), maxy = std::max({v0->y, v1->y, v2->y});
  double pad =
      m->slack + 8 * kErr * (std::fabs(gx) + std::fabs(gy) + k * (maxx - minx + maxy - miny));
  FileIrregular(m, x, gx + k * (minx - gx) - pad, gy + k * (miny - gy) - pad,
                gx + k * (maxx - gx) + pad, gy + k * (maxy - gy) + pad, w);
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

int InitMesh(Mesh* m, const Bounds& domain, const Bounds& outer, size_t n) {
  m->domain = domain;
  m->outer = outer;
  double extent = std::max(outer.maxx - outer.minx, outer.maxy - outer.miny);
  m->slack = std::ldexp(extent, -30);
  try {
    m->hints = MakeGrid(domain, n / 2 + 1);
    m->hint.assign(static_cast<size_t>(m->hints.nx) * m->hints.ny, nullptr);
    m->around.assign(n + 4, nullptr);
    m->uses.assign(n + 4, 0);
    m->cells = MakeGrid(domain, std::min<size_t>(n / 4 + 1, 65536));
    m->cell_lists.resize(static_cast<size_t>(m->cells.nx) * m->cells.ny);
    // Every vertex lies in the domain or the outer rectangle.
    double lo = 3.0 * std::min(domain.minx, outer.minx);
    double hi = 3.0 * std::max(domain.maxx, outer.maxx);
    size_t buckets = std::min<size_t>(std::max<size_t>(n, 1024), size_t(1) << 20);
    m->key_count.assign(buckets, 0);
    m->key_min = lo;
    m->key_scale = hi > lo ? static_cast<double>(buckets) / (hi - lo) : 0.0;
    m->keys.assign(1024, Mesh::KeySlot{0, 0});
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

namespace {

// Frees everything but the triangles and the order index.
void FreeBookkeeping(Mesh* m) {
  std::vector<IrregularEntry>().swap(m->irregular);
  std::vector<std::vector<uint32_t>>().swap(m->cell_lists);
  std::vector<uint32_t>().swap(m->wide);
  std::vector<Point*>().swap(m->hint);
  std::vector<MeshTriangle*>().swap(m->around);
  std::vector<MeshTriangle*>().swap(m->fresh);
  std::vector<DeltaEntry>().swap(m->delta);
  std::vector<uint32_t>().swap(m->uses);
  std::vector<uint32_t>().swap(m->key_count);
  std::vector<Mesh::KeySlot>().swap(m->keys);
  std::vector<std::vector<MeshTriangle*>>().swap(m->stars);
  std::vector<Triangle*>().swap(m->found);
  std::vector<Triangle*>().swap(m->candidates);
}

}  // namespace

void FreeMesh(Mesh* m) {
  OrderClear(&m->order);
  for (MeshTriangle* chunk : m->chunks) FreeBigBlock(chunk);
  std::vector<MeshTriangle*>().swap(m->chunks);
  m->free_triangles = nullptr;
  FreeBookkeeping(m);
}

int MeshMake(Mesh* m, Triangle** out, Point* v0, Point* v1, Point* v2, int sigma) {
  *out = nullptr;
  Triangle shape;
  if (!TriangleShape(v0, v1, v2, &shape)) return 0;
  try {
    Room(&m->fresh, 1);
    Room(&m->delta, 1);
    if (m->folded)
      for (const Point* v : {v0, v1, v2}) Room(&m->stars[static_cast<size_t>(v->index)], 1);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  MeshTriangle* x = NewTriangle(m);
  if (x == nullptr) return 1;
  Triangle* t = &x->t;
  *t = shape;
  x->seq = m->next_seq++;
  x->leaf = nullptr;  // (the shape left t.flags, the visit mark, at 0)
  x->irregular = -1;
  x->sigma = static_cast<int8_t>(sigma);
  x->orient = 0;  // settled when the insertion ends, for the survivors only
  x->state = kLiving;
  x->fresh = true;
  m->fresh.push_back(x);
  m->delta.insert(m->delta.begin() + DeltaPlace(m, t->key, x->seq), {t->key, x->seq, x, x->seq});
  for (const Point* v : t->vertex) ++Uses(m, v);
  if (m->folded)
    for (const Point* v : t->vertex) m->stars[static_cast<size_t>(v->index)].push_back(x);
  ++m->counts.made;
  *out = t;
  return 0;
}

void MeshRemove(Mesh* m, Triangle* t) {
  MeshTriangle* x = M(t);
  if (m->folded)
    for (const Point* v : t->vertex) LeaveStar(m, v, x);
  double key = t->key;
  uint64_t seq = x->seq;
  size_t i = DeltaPlace(m, key, seq);  // x's place in the delta, or where it would be
  uint64_t own = x->fresh ? m->delta[i].prio : 0;
  if (x->fresh && own >= m->first_seq) {
    // Everything in the index has a priority below first_seq, so below x's:
    // unless both neighbours in the delta are newer, x has not two children,
    // wherever the index's entries fall.
    bool newer_before = i > 0 && m->delta[i - 1].prio > own;
    bool newer_after = i + 1 < m->delta.size() && m->delta[i + 1].prio > own;
    // Nor when an older triangle of the index lies between x and either
    // neighbour: the index's triangles are all older than the delta's, so
    // those with x's key come after x, and those with the predecessor's key
    // after the predecessor.
    bool older_between = false;
    if (newer_before && newer_after) {
      double kp = m->delta[i - 1].key, ks = m->delta[i + 1].key;
      older_between = (kp < key && (KeyFiled(m, kp) || IndexedBetween(m, kp, key))) ||
                      (key < ks && (KeyFiled(m, key) || IndexedBetween(m, key, ks)));
    }
    if (!newer_before || !newer_after || older_between) {
      m->delta.erase(m->delta.begin() + i);
      for (const Point* v : t->vertex) --Uses(m, v);
      x->state = kRemoved;  // freed when the insertion ends
      return;
    }
  }
  // Its neighbours in the whole order: the closer of the index's and the
  // delta's on either side.
  OrderCursor at = x->fresh ? OrderLowerBound(&m->order, key, seq) : OrderFindIn(x->leaf, t, seq);
  OrderCursor gp = OrderBefore(at);
  OrderCursor gs = x->fresh ? at : OrderAfter(at);
  DeltaEntry* dp = i > 0 ? &m->delta[i - 1] : nullptr;
  size_t next = x->fresh ? i + 1 : i;
  DeltaEntry* ds = next < m->delta.size() ? &m->delta[next] : nullptr;
  // (The index's own copies of key and creation number: its triangles are
  // scattered in memory.)
  bool pred_global = OrderValid(gp) &&
                     (dp == nullptr || OrderPrecedes(dp->key, dp->seq, OrderKey(gp), OrderSeq(gp)));
  bool has_pred = pred_global || dp != nullptr;
  bool succ_global = OrderValid(gs) &&
                     (ds == nullptr || OrderPrecedes(OrderKey(gs), OrderSeq(gs), ds->key, ds->seq));
  bool has_succ = succ_global || ds != nullptr;

  uint64_t prio = x->fresh ? own : OrderPriority(at);
  if (has_pred && has_succ) {
    uint64_t pp = pred_global ? OrderPriority(gp) : dp->prio;
    uint64_t sp = succ_global ? OrderPriority(gs) : ds->prio;
    // Two children in the unbalanced tree: the predecessor takes t's place.
    if (pp > prio && sp > prio) {
      if (pred_global) {
        OrderSetPriority(&m->order, gp, prio);
      } else {
        dp->prio = prio;
      }
    }
  }
  if (x->fresh) {
    m->delta.erase(m->delta.begin() + i);
    for (const Point* v : t->vertex) --Uses(m, v);
    x->state = kRemoved;  // freed when the insertion ends
    return;
  }
  OrderEraseAt(&m->order, at);
  --m->key_count[KeyBucket(m, key)];
  DropKey(m, key);
  if (x->irregular >= 0) UnfileIrregular(m, static_cast<uint32_t>(x->irregular));
  Discard(m, x);  // its place can take one of the triangles made next
}

int MeshCommit(Mesh* m, const Point* p) {
  int result = 0;
  MeshTriangle* last = nullptr;
  for (MeshTriangle* x : m->fresh) {
    if (x->state != kLiving) {
      Discard(m, x);
      continue;
    }
    for (const Point* v : x->t.vertex) --Uses(m, v);
    x->fresh = false;
    x->orient = static_cast<int8_t>(OrientSign(x->t.vertex[0], x->t.vertex[1], x->t.vertex[2]));
    if (result != 0 || OrderReserve(&m->order) != 0) {
      result = 1;  // left out of the index, so left out of the tree
      continue;
    }
    AddKey(m, x->t.key);  // may throw bad_alloc: then the whole run fails
    uint64_t prio = m->delta[DeltaPlace(m, x->t.key, x->seq)].prio;
    OrderInsertWith(&m->order, &x->t, x->seq, prio, &x->leaf);
    ++m->key_count[KeyBucket(m, x->t.key)];
    Classify(m, x);  // may throw bad_alloc: then the whole run fails
    last = x;
  }
  if (last != nullptr) {
    m->hint[GridCell(m->hints, p->x, p->y)] = const_cast<Point*>(p);
    m->last_point = const_cast<Point*>(p);
  }
  m->fresh.clear();
  m->delta.clear();
  m->first_seq = m->next_seq;
  return result;
}

void MeshFold(Mesh* m) {
  if (m->folded) return;
  // Every living triangle, oldest first, into its vertices' stars.
  std::vector<MeshTriangle*> living;
  for (OrderCursor c = OrderBegin(&m->order); OrderValid(c); OrderNext(&c))
    living.push_back(M(OrderTriangle(c)));
  for (MeshTriangle* x : m->fresh)
    if (x->state == kLiving) living.push_back(x);
  std::sort(living.begin(), living.end(),
            [](const MeshTriangle* a, const MeshTriangle* b) { return a->seq < b->seq; });
  m->stars.assign(m->around.size(), {});
  for (MeshTriangle* x : living)
    for (const Point* v : x->t.vertex) m->stars[static_cast<size_t>(v->index)].push_back(x);
  m->folded = true;
  // From now on location finds everything in the irregular index.
  for (MeshTriangle* x : living)
    if (!x->fresh && x->irregular < 0) Classify(m, x);
}

void MeshRemoveCorners(Mesh* m, Point* const order[4]) {
  // The store removes the head of a corner's list, its newest triangle,
  // until none is left.
  std::vector<MeshTriangle*> touching;
  for (OrderCursor c = OrderBegin(&m->order); OrderValid(c); OrderNext(&c)) {
    Triangle* t = OrderTriangle(c);
    for (int i = 0; i < 4; ++i)
      if (Has(t, order[i])) {
        touching.push_back(M(t));
        break;
      }
  }
  std::sort(touching.begin(), touching.end(),
            [](const MeshTriangle* a, const MeshTriangle* b) { return a->seq > b->seq; });
  for (int i = 0; i < 4; ++i)
    for (MeshTriangle* x : touching)
      if (x->state == kLiving && Has(&x->t, order[i])) MeshRemove(m, &x->t);
}

namespace {

// What the store needs of a living triangle, copied out so that the mesh can
// be freed before the store's records are made.
struct Survivor {
  union {
    Point* first;      // vertex 0, until the record is made
    Triangle* record;  // then the store's record, or none
  };
  Point* vertex[2];  // vertices 1 and 2
  int32_t serial;
  uint64_t seq;
  uint64_t prio;
};

// While the store's records are made, neighbor[2] leads from a record to
// its survivor.
const Survivor* SurvivorOf(const Triangle* r) {
  return reinterpret_cast<const Survivor*>(r->neighbor[2]);
}

}  // namespace

int MeshMaterialize(Mesh* m, Point* const corners[4], Point* points, TriangleTree* tree) {
  *tree = nullptr;
  FreeBookkeeping(m);  // memory for the copies below
  std::vector<Survivor> kept;
  try {
    kept.reserve(m->order.size);
  } catch (const std::bad_alloc&) {
    FreeMesh(m);
    return 1;
  }
  for (OrderCursor c = OrderBegin(&m->order); OrderValid(c); OrderNext(&c)) {
    const Triangle* t = OrderTriangle(c);
    bool cornered = false;
    for (int i = 0; i < 4; ++i) cornered |= corners[i] != nullptr && Has(t, corners[i]);
    if (cornered) continue;
    Survivor s;
    s.first = t->vertex[0];
    s.vertex[0] = t->vertex[1];
    s.vertex[1] = t->vertex[2];
    s.serial = t->serial;
    s.seq = M(t)->seq;
    s.prio = OrderPriority(c);
    kept.push_back(s);
  }
  // The mesh and the store's records are not needed at once.
  FreeMesh(m);

  // The records are made in the tree's order, so that the walks over the
  // finished tree run through memory in order.
  int result = 0;
  for (Survivor& s : kept) {
    TriangleTree single = nullptr;
    Triangle* r = nullptr;
    if (result == 0 && MakeTriangle(&single, &r, s.first, s.vertex[0], s.vertex[1]) != 0)
      result = 1;  // the tree holds those made so far
    s.record = r;  // none when refused, which cannot happen: the mesh made it alike
    if (r == nullptr) continue;
    r->serial = s.serial;
    r->neighbor[2] = reinterpret_cast<Triangle*>(&s);
  }
  // The lists now run in reverse tree order; the store's run newest first.
  auto newer = [](const TriangleRef* a, const TriangleRef* b) {
    return SurvivorOf(a->triangle)->seq > SurvivorOf(b->triangle)->seq;
  };
  std::vector<TriangleRef*> refs;
  for (Point* p = points; p != nullptr; p = p->next) {
    refs.clear();
    try {
      for (TriangleRef* r = p->triangles; r != nullptr; r = r->next) refs.push_back(r);
    } catch (const std::bad_alloc&) {
      result = 1;  // the list stays sound, in another order
      continue;
    }
    std::sort(refs.begin(), refs.end(), newer);
    TriangleRef* head = nullptr;
    for (size_t i = refs.size(); i-- > 0;) {
      refs[i]->next = head;
      head = refs[i];
    }
    p->triangles = head;
  }

  // The unbalanced tree is the Cartesian tree of the priorities over the
  // order. Its right spine under construction is the stack, with parent
  // links in the records' neighbor[1], so nothing is allocated.
  Triangle* root = nullptr;
  Triangle* last = nullptr;
  for (const Survivor& s : kept) {
    Triangle* r = s.record;
    if (r == nullptr) continue;
    Triangle* below = nullptr;
    Triangle* up = last;
    while (up != nullptr && SurvivorOf(up)->prio > s.prio) {
      below = up;
      up = up->neighbor[1];
    }
    r->left = below;
    if (below != nullptr) below->neighbor[1] = r;
    r->neighbor[1] = up;
    if (up != nullptr)
      up->right = r;
    else
      root = r;
    last = r;
  }
  for (const Survivor& s : kept)
    if (s.record != nullptr) s.record->neighbor[1] = s.record->neighbor[2] = nullptr;
  *tree = root;
  return result;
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

bool InIrregular(const IrregularEntry& e, const Point* p) {
  if (p->x < e.minx || p->x > e.maxx || p->y < e.miny || p->y > e.maxy) return false;
  double l = (p->x - e.ox) * e.dy;
  double r = (p->y - e.oy) * e.dx;
  double len = std::sqrt(e.dx * e.dx + e.dy * e.dy) * (1 + kErr);
  return std::fabs(l - r) <= e.half_width * len + kErr * (std::fabs(l) + std::fabs(r)) + kTiny;
}

int SigmaAlong(const Triangle* r, const Point* x, const Point* y, const Point* v0, const Point* v1,
               const Point* v2) {
  const Point* v[3] = {v0, v1, v2};
  const Point* w[3] = {r->vertex[0], r->vertex[1], r->vertex[2]};
  return M(r)->sigma * Direction(w, x, y) * Direction(v, x, y);
}

bool Coherent(const Triangle* t, const Triangle* n, const Point* x, const Point* y) {
  const Point* tv[3] = {t->vertex[0], t->vertex[1], t->vertex[2]};
  const Point* nv[3] = {n->vertex[0], n->vertex[1], n->vertex[2]};
  return M(t)->sigma * Direction(tv, x, y) == -M(n)->sigma * Direction(nv, x, y);
}

bool FreshEdgeTo(const Mesh* m, const Point* d) {
  return m->uses[static_cast<size_t>(d->index)] > 0;
}

Triangle* MeshNeighbor(const Mesh* m, const Triangle* t, const Point* apex, Point** far) {
  // The edge FindNeighbor takes: opposite v0, v1, or else v2.
  int k = apex == t->vertex[0] ? 0 : (apex == t->vertex[1] ? 1 : 2);
  if (m->folded) {
    // The store scans a's list, newest first, for a triangle that is not t
    // and uses b.
    const Point* a = t->vertex[(k + 1) % 3];
    const Point* b = t->vertex[(k + 2) % 3];
    const std::vector<MeshTriangle*>& star = m->stars[static_cast<size_t>(a->index)];
    *far = nullptr;
    for (size_t i = star.size(); i-- > 0;) {
      Triangle* n = &star[i]->t;
      if (n == t || !Has(n, b)) continue;
      for (Point* v : n->vertex)
        if (v != a && v != b) *far = v;
      return n;
    }
    return nullptr;
  }
  Triangle* n = t->neighbor[k];
  *far = nullptr;
  if (n != nullptr) {
    // n's vertex off the shared edge faces t across it.
    int back = n->neighbor[0] == t ? 0 : (n->neighbor[1] == t ? 1 : 2);
    *far = n->vertex[back];
  }
  return n;
}

size_t GridCell(const Grid& g, double x, double y) {
  return static_cast<size_t>(Cell(y, g.miny, g.size, g.ny)) * g.nx + Cell(x, g.minx, g.size, g.nx);
}
