#include "triangulation/mesh/irregular_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "triangulation/mesh/error_bounds.h"

namespace {

constexpr double kEpsilon = 1.1102230246251565e-16;  // 2^-53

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
void FileIrregular(IrregularIndex* index, const QueryRegion& region, MeshTriangle* tri, double minx,
                   double miny, double maxx, double maxy, double w) {
  if (index->free == UINT32_MAX) {
    index->entries.emplace_back();
    index->entries.back().next_free = UINT32_MAX;
    index->free = static_cast<uint32_t>(index->entries.size() - 1);
  }
  uint32_t slot = index->free;
  IrregularEntry& e = index->entries[slot];
  index->free = e.next_free;
  tri->irregular = static_cast<int32_t>(slot);
  Triangle* t = &tri->t;
  e.triangle = t;
  const Bounds& d = region.domain;
  double s = region.slack;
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
  ++index->made;
  ++index->live;
  index->peak = std::max<uint64_t>(index->peak, index->live);
  if (!(e.minx <= e.maxx && e.miny <= e.maxy)) return;  // out of every query's reach
  size_t cells = 0;
  size_t limit = 4 * static_cast<size_t>(index->cells.nx + index->cells.ny);
  if (e.half_width < HUGE_VAL) ForEachCell(index->cells, e, [&](size_t) { ++cells; });
  if (e.half_width < HUGE_VAL && cells <= limit) {
    e.filed = 1;
    ForEachCell(index->cells, e, [&](size_t c) { index->cell_lists[c].push_back(slot); });
  } else {
    e.filed = 2;
    index->wide.push_back(slot);
    index->wide_peak = std::max<uint64_t>(index->wide_peak, index->wide.size());
  }
}

uint64_t Turn(uint64_t v, int by) { return (v << by) | (v >> (64 - by)); }

uint64_t Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Whether every triangle with these differences is regular when its v0
// lies in the domain, it is positive, its orientation is not 0 and the mesh
// is a simple disc: Classify's test for the farthest such v0. For any v0 in
// the domain, |domain bound - v0| per axis is at most the domain's extent
// (rounding is monotone), so qx and qy are at most those of the test; the
// numerators grow with qx and qy, and while the first stays below a third
// of the spare the reach is the fixed 3.05 diam, so the second does not
// exceed the test's either.
bool RegularEverywhere(const QueryRegion& region, double ax, double ay, double bx, double by) {
  const Bounds& dom = region.domain;
  double d = ax * by - ay * bx;
  double ad = std::fabs(d);
  double ed = kErr * (std::fabs(ax * by) + std::fabs(ay * bx)) + kTiny;
  if (!(ad > 2.0 * ed)) return false;
  double qx = (dom.maxx - dom.minx) * (1 + kErr);
  double qy = (dom.maxy - dom.miny) * (1 + kErr);
  double diam = std::max({std::fabs(ax) + std::fabs(ay), std::fabs(bx) + std::fabs(by),
                          std::fabs(bx - ax) + std::fabs(by - ay)}) *
                (1 + kErr);
  double spare = ad - ed;
  double first = Numerator(ax, ay, bx, by, ed, qx, qy);
  if (!(3.0 * first <= 0.99 * spare)) return false;
  double reach = 3.05 * diam;
  reach *= 1 + kErr;
  double second = Numerator(ax, ay, bx, by, ed, std::min(qx, reach), std::min(qy, reach));
  double room = region.slack * (1 - 1e-12) - 12.0 * kEpsilon * diam;
  return 3.0 * diam * second <= room * spare;
}

}  // namespace

void InitIrregularIndex(IrregularIndex* index, const Bounds& domain, size_t cells) {
  index->cells = MakeGrid(domain, cells);
  index->cell_lists.resize(static_cast<size_t>(index->cells.nx) * index->cells.ny);
  // About a slot for every four cells: small meshes make few shapes.
  int bits = 6;
  while (bits < RegularShapes::kMostBits && (size_t(4) << bits) < cells) ++bits;
  index->shapes.bits = bits;
  index->shapes.slots.assign(size_t(1) << bits,
                             RegularShapes::Slot{{RegularShapes::kEmpty, 0, 0, 0}});
  index->shapes.on = true;
}

void Classify(IrregularIndex* index, const QueryRegion& region, MeshTriangle* tri, bool folded) {
  const Triangle* t = &tri->t;
  const Point* v0 = t->vertex[0];
  const Point* v1 = t->vertex[1];
  const Point* v2 = t->vertex[2];
  const Bounds& dom = region.domain;
  const double inf = HUGE_VAL;
  // The differences and determinant exactly as InsideTriangle forms them.
  double ax = v1->x - v0->x, ay = v1->y - v0->y;
  double bx = v2->x - v0->x, by = v2->y - v0->y;
  // A shape seen before decides at once (see RegularEverywhere).
  RegularShapes& shapes = index->shapes;
  // (Every vertex but the outer rectangle's corners lies in the domain;
  // positive with a known orientation is orient == sigma.)
  if (shapes.on && !folded && tri->orient == tri->sigma && v0->index < shapes.first_corner) {
    uint64_t bits[4] = {Bits(ax), Bits(ay), Bits(bx), Bits(by)};
    uint64_t h =
        (bits[0] ^ Turn(bits[1], 16) ^ Turn(bits[2], 32) ^ Turn(bits[3], 48)) * 0x9E3779B97F4A7C15u;
    RegularShapes::Slot* shape = &shapes.slots.data()[h >> (64 - shapes.bits)];
    ++shapes.asked;
    if (shape->bits[0] == bits[0] && shape->bits[1] == bits[1] && shape->bits[2] == bits[2] &&
        shape->bits[3] == bits[3]) {
      ++shapes.found;
      return;
    }
    // Scattered points hardly ever repeat a shape: stop asking.
    if (shapes.asked == 4096 && shapes.found < shapes.asked / 8) shapes.on = false;
    if (RegularEverywhere(region, ax, ay, bx, by)) {
      std::memcpy(shape->bits, bits, sizeof bits);
      return;
    }
  }
  double d = ax * by - ay * bx;
  double ad = std::fabs(d);
  double ed = kErr * (std::fabs(ax * by) + std::fabs(ay * bx)) + kTiny;
  double qx = std::max(std::fabs(dom.minx - v0->x), std::fabs(dom.maxx - v0->x)) * (1 + kErr);
  double qy = std::max(std::fabs(dom.miny - v0->y), std::fabs(dom.maxy - v0->y)) * (1 + kErr);
  bool sure = tri->orient != 0 && ad > 2.0 * ed;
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
    bool positive = tri->sigma * tri->orient > 0;
    double room = region.slack * (1 - 1e-12) - 12.0 * kEpsilon * diam;
    if (positive && 3.0 * diam * second <= room * spare && !folded) return;
    eta = second / spare + 4.0 * kEpsilon;
  }
  // InsideTriangle's first quotient lies in [0, 1]: its numerator, the
  // distance from the line v0 v2 times |v2 - v0|, is at most about |d|.
  double blen = std::sqrt(bx * bx + by * by) * (1 - kErr);
  double eu = kErr * (qx * std::fabs(by) + qy * std::fabs(bx)) + kTiny;
  double w = ((1 + 8 * kEpsilon) * ad + eu + 2 * ed) / blen * (1 + kErr) + region.slack;
  if (!sure || !(eta < 1e100)) {
    // The sign of the determinant is not certain (or the margin is out of
    // all proportion): only the strip bounds the region.
    FileIrregular(index, region, tri, -inf, -inf, inf, inf, w);
    return;
  }
  // Coordinates >= -eta: the triangle grown by 1 + 3 eta about its centroid.
  double k = 1.0 + 3.0 * eta;
  double gx = (v0->x + v1->x + v2->x) / 3.0, gy = (v0->y + v1->y + v2->y) / 3.0;
  double minx = std::min({v0->x, v1->x, v2->x}), maxx = std::max({v0->x, v1->x, v2->x});
  double miny = std::min({v0->y, v1->y, v2->y}), maxy = std::max({v0->y, v1->y, v2->y});
  double pad =
      region.slack + 8 * kErr * (std::fabs(gx) + std::fabs(gy) + k * (maxx - minx + maxy - miny));
  FileIrregular(index, region, tri, gx + k * (minx - gx) - pad, gy + k * (miny - gy) - pad,
                gx + k * (maxx - gx) + pad, gy + k * (maxy - gy) + pad, w);
}

void UnfileIrregular(IrregularIndex* index, uint32_t slot) {
  IrregularEntry& e = index->entries[slot];
  if (e.filed == 1) {
    ForEachCell(index->cells, e, [&](size_t c) {
      std::vector<uint32_t>& list = index->cell_lists[c];
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == slot) {
          list[i] = list.back();
          list.pop_back();
          break;
        }
    });
  } else if (e.filed == 2) {
    auto it = std::find(index->wide.begin(), index->wide.end(), slot);
    *it = index->wide.back();
    index->wide.pop_back();
  }
  e.next_free = index->free;
  index->free = slot;
  --index->live;
}

bool InIrregular(const IrregularEntry& e, const Point* p) {
  if (p->x < e.minx || p->x > e.maxx || p->y < e.miny || p->y > e.maxy) return false;
  double l = (p->x - e.ox) * e.dy;
  double r = (p->y - e.oy) * e.dx;
  double len = std::sqrt(e.dx * e.dx + e.dy * e.dy) * (1 + kErr);
  return std::fabs(l - r) <= e.half_width * len + kErr * (std::fabs(l) + std::fabs(r)) + kTiny;
}
