#include "points/fill.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "core/memory_limit.h"
#include "core/messages.h"
#include "core/point_list.h"

namespace {

// Points per squared spacing that the sample reaches: random disks packed
// until no more fit cover about 0.55 of the plane (0.69 points per squared
// spacing); the sample grown here reaches 0.60, measured on the built-in
// shapes.
constexpr double kPacking = 0.6;

// Candidates tried around a point before it is taken as surrounded. Fewer
// than the customary 30 are enough, since the pass over the squares fills
// what they miss, and they are most of the sampling's time.
constexpr int kTries = 12;

// The abscissae of the points made inside lie on a lattice this many steps
// to a spacing: the triangulation files triangles by the sum of their
// vertices' abscissae and is much faster when many share one. (Ordinates
// stay as drawn, so that no three points line up but by chance.)
constexpr double kLatticeSteps = 4;

// A vertex where the outline turns by more than this angle (its cosine) is
// a corner, and gets a point of its own.
constexpr double kCornerCosine = 0.866;  // 30 degrees

// Points along the outline keep at least this share of the spacing from one
// another (around sharp corners they cannot keep all of it).
constexpr double kOutlineShare = 0.5;

// A shape less than this share of a spacing across gets a spacing that
// fits (the points along its two sides then keep apart by less than the
// distance between them).
constexpr double kThinShare = 1.5;

// A traced outline's stair steps are smoothed out before points are placed
// along it: the ring resampled every eighth of a spacing, and each sample
// moved to the mean of the samples within a quarter of a spacing of it
// along the ring. Curves keep their place (a circle of radius r shrinks by
// less than spacing^2 / 100r); only details under half a spacing go, which
// no cell could follow anyway.
constexpr int kSmoothSteps = 8;
constexpr int kSmoothReach = 2;

// What one point costs, in the list and while sampling.
constexpr double kPointBytes = 48 + 32;

// The sample so far in a grid of squares one spacing wide, each holding a
// chain of the points in it, so that the points near a spot are found in
// the nine squares around it.
struct Sample {
  double minx, miny, cell;
  double per_cell;  // 1 / cell
  int columns, rows;
  std::vector<int32_t> head;  // first point of each square, -1 for none
  struct Sampled {
    double x, y;
    int32_t next;  // next point in the same square, -1 for none
  };
  std::vector<Sampled> points;  // a point's place and chain in one record
  // Per square: 1 when wholly inside the outline, 0 when wholly outside,
  // 2 when the outline passes through it (or near it) and each spot must
  // be asked.
  std::vector<uint8_t> inside;

  int Column(double v) const { return static_cast<int>(std::floor((v - minx) * per_cell)); }
  int Row(double v) const { return static_cast<int>(std::floor((v - miny) * per_cell)); }

  // Whether (px, py) lies in the grid and no point is closer than distance;
  // for a point made inside (made_inside), also none nearby has the same
  // abscissa.
  bool Free(double px, double py, double distance, bool made_inside) const {
    int c = Column(px), r = Row(py);
    if (c < 0 || r < 0 || c >= columns || r >= rows) return false;
    double d2 = distance * distance;
    for (int j = r - 1; j <= r + 1; ++j) {
      if (j < 0 || j >= rows) continue;
      for (int i = c - 1; i <= c + 1; ++i) {
        if (i < 0 || i >= columns) continue;
        for (int32_t p = head[static_cast<size_t>(j) * columns + i]; p >= 0; p = points[p].next) {
          double dx = points[p].x - px, dy = points[p].y - py;
          // Nor one straight above or below it: three such points would lie
          // on one line.
          if (dx * dx + dy * dy < d2 || (made_inside && dx == 0)) return false;
        }
      }
    }
    return true;
  }

  void Add(double px, double py) {
    size_t square = static_cast<size_t>(Row(py)) * columns + Column(px);
    int32_t p = static_cast<int32_t>(points.size());
    points.push_back({px, py, head[square]});
    head[square] = p;
  }
};

// Classifies the squares: those an edge passes near are 2, the others get
// their centre's side.
void ClassifySquares(const Outline& outline, const OutlineIndex& index, Sample* s) {
  s->inside.assign(s->head.size(), 0);
  // Each edge in pieces of at most half a square; the squares around each
  // piece's ends are marked.
  for (const auto& ring : outline.rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      const OutlinePoint& a = ring[i];
      const OutlinePoint& b = ring[(i + 1) % ring.size()];
      double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
      double pieces = std::ceil(2 * length / s->cell) + 1;
      for (double k = 0; k <= pieces; ++k) {
        double t = k / pieces;
        int c = s->Column(a.x + (b.x - a.x) * t), r = s->Row(a.y + (b.y - a.y) * t);
        for (int j = r - 1; j <= r + 1; ++j)
          for (int i2 = c - 1; i2 <= c + 1; ++i2)
            if (j >= 0 && j < s->rows && i2 >= 0 && i2 < s->columns)
              s->inside[static_cast<size_t>(j) * s->columns + i2] = 2;
      }
    }
  for (int j = 0; j < s->rows; ++j)
    for (int i = 0; i < s->columns; ++i) {
      uint8_t& square = s->inside[static_cast<size_t>(j) * s->columns + i];
      if (square == 2) continue;
      double cx = s->minx + (i + 0.5) * s->cell, cy = s->miny + (j + 0.5) * s->cell;
      square = InsideOutline(index, cx, cy) ? 1 : 0;
    }
}

// Whether (px, py), which lies in the grid, is inside the outline.
bool Inside(const Sample& s, const OutlineIndex& index, double px, double py) {
  uint8_t square = s.inside[static_cast<size_t>(s.Row(py)) * s.columns + s.Column(px)];
  return square == 2 ? InsideOutline(index, px, py) : square == 1;
}

// Points along one ring at about the spacing apart: each corner, and
// between corners (or around a ring without any) equal steps of at most the
// spacing along the edges.
void SampleRing(const std::vector<OutlinePoint>& ring, double spacing, Sample* s) {
  size_t n = ring.size();
  std::vector<size_t> corners;
  for (size_t i = 0; i < n; ++i) {
    const OutlinePoint& a = ring[(i + n - 1) % n];
    const OutlinePoint& v = ring[i];
    const OutlinePoint& b = ring[(i + 1) % n];
    double ux = v.x - a.x, uy = v.y - a.y, wx = b.x - v.x, wy = b.y - v.y;
    double lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(wx * wx + wy * wy);
    if (lengths > 0 && (ux * wx + uy * wy) < kCornerCosine * lengths) corners.push_back(i);
  }
  if (corners.empty()) corners.push_back(0);
  double keep = std::fmax(kMinFillSpacing, kOutlineShare * spacing);
  for (size_t c = 0; c < corners.size(); ++c) {
    size_t from = corners[c], to = corners[(c + 1) % corners.size()];
    size_t edges = (to + n - from) % n;
    if (edges == 0) edges = n;
    double length = 0;
    for (size_t e = 0; e < edges; ++e) {
      const OutlinePoint& a = ring[(from + e) % n];
      const OutlinePoint& b = ring[(from + e + 1) % n];
      length += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    }
    double steps = std::ceil(length / spacing);
    if (steps < 1) steps = 1;
    double step = length / steps;
    // Walk the edges, placing a point at each multiple of step.
    double at = 0;  // length of the edges before edge e
    size_t e = 0;
    for (double k = 0; k < steps; ++k) {
      double target = k * step;
      double seg = 0;
      while (true) {
        const OutlinePoint& a = ring[(from + e) % n];
        const OutlinePoint& b = ring[(from + e + 1) % n];
        seg = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (at + seg > target || e + 1 >= edges) break;
        at += seg;
        ++e;
      }
      const OutlinePoint& a = ring[(from + e) % n];
      const OutlinePoint& b = ring[(from + e + 1) % n];
      double t = seg > 0 ? (target - at) / seg : 0;
      if (t > 1) t = 1;
      double px = a.x + (b.x - a.x) * t, py = a.y + (b.y - a.y) * t;
      if (s->Free(px, py, keep, false)) s->Add(px, py);
    }
  }
}

// ring, a traced one, with its stair steps smoothed out (above). May throw
// bad_alloc.
std::vector<OutlinePoint> SmoothRing(const std::vector<OutlinePoint>& ring, double spacing) {
  size_t n = ring.size();
  double length = 0;
  for (size_t i = 0; i < n; ++i) {
    const OutlinePoint& a = ring[i];
    const OutlinePoint& b = ring[(i + 1) % n];
    length += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  }
  size_t samples = static_cast<size_t>(
      std::fmax(4 * kSmoothReach + 1, std::ceil(length / (spacing / kSmoothSteps))));
  double step = length / samples;
  std::vector<OutlinePoint> even;
  even.reserve(samples);
  double at = 0;  // length of the edges before edge e
  size_t e = 0;
  for (size_t k = 0; k < samples; ++k) {
    double target = k * step, seg;
    while (true) {
      const OutlinePoint& a = ring[e];
      const OutlinePoint& b = ring[(e + 1) % n];
      seg = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
      if (at + seg > target || e + 1 >= n) break;
      at += seg;
      ++e;
    }
    const OutlinePoint& a = ring[e];
    const OutlinePoint& b = ring[(e + 1) % n];
    double t = seg > 0 ? std::fmin(1.0, (target - at) / seg) : 0;
    even.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
  }
  std::vector<OutlinePoint> smooth(samples);
  for (size_t k = 0; k < samples; ++k) {
    double x = 0, y = 0;
    for (int d = -kSmoothReach; d <= kSmoothReach; ++d) {
      const OutlinePoint& q = even[(k + samples + d) % samples];
      x += q.x;
      y += q.y;
    }
    smooth[k] = {x / (2 * kSmoothReach + 1), y / (2 * kSmoothReach + 1)};
  }
  return smooth;
}

// Returns 0; 1 when out of memory; 2 when the shape cannot be filled, said
// on the message stream.
int SampleArea(const Outline& outline, const OutlineIndex& index, int count, Random* random,
               Point** points) {
  double area = OutlineArea(outline);
  Bounds box = OutlineBox(outline);
  if (!std::isfinite(area) || !std::isfinite(box.maxx - box.minx) ||
      !std::isfinite(box.maxy - box.miny)) {
    std::fputs("Fill: the rectangle is too large for a fill (its area overflows)\n",
               MessageStream());
    return 2;
  }
  if (!(area > 0)) return 0;
  double spacing = std::sqrt(kPacking * area / count);
  double expected_points = count;
  // Twice the area over the length of the outline: a strip's width, a
  // disc's radius. Points along the outline keep half a spacing apart, so
  // a shape thinner than that would get points along one side only.
  double length = 0;
  for (const auto& ring : outline.rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      const OutlinePoint& a = ring[i];
      const OutlinePoint& b = ring[(i + 1) % ring.size()];
      length += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    }
  double across = 2 * area / length;
  if (across < kMinFillSpacing) {
    std::fprintf(MessageStream(),
                 "Fill: the shape is about %.3g units across, too thin for points %g units "
                 "apart\n",
                 across, kMinFillSpacing);
    return 2;
  }
  if (spacing > kThinShare * across) {
    spacing = std::fmax(kMinFillSpacing, kThinShare * across);
    expected_points = kPacking * area / (spacing * spacing);
    std::fprintf(MessageStream(),
                 "Fill: the shape is about %.3g units across, too thin for %d points; making "
                 "about %.0f\n",
                 across, count, expected_points);
  } else if (spacing < kMinFillSpacing) {
    spacing = kMinFillSpacing;
    expected_points = kPacking * area / (spacing * spacing);
    std::fprintf(MessageStream(),
                 "Fill: %d points would come closer than %g units; making about %.0f\n", count,
                 kMinFillSpacing, expected_points);
  }
  Sample s;
  s.cell = spacing;
  s.per_cell = 1.0 / spacing;
  s.minx = box.minx - spacing;
  s.miny = box.miny - spacing;
  double columns = std::ceil((box.maxx - box.minx) / spacing) + 3;
  double rows = std::ceil((box.maxy - box.miny) / spacing) + 3;
  if (!MemoryFits(columns * rows * 5 + expected_points * kPointBytes)) return 1;
  s.columns = static_cast<int>(columns);
  s.rows = static_cast<int>(rows);
  s.head.assign(static_cast<size_t>(s.columns) * s.rows, -1);
  size_t expected = static_cast<size_t>(expected_points * 1.125) + 64;
  s.points.reserve(expected);

  ClassifySquares(outline, index, &s);
  // A traced outline steps along pixels: points at every step's corner
  // would lie closer than the spacing and make slivers. Its points come
  // from the outline smoothed to within a share of the spacing instead.
  for (const auto& ring : outline.rings) {
    if (!outline.traced) {
      SampleRing(ring, spacing, &s);
      continue;
    }
    SampleRing(SmoothRing(ring, spacing), spacing, &s);
  }

  // Bridson's sampling, grown from the outline's points: the newest active
  // point tries candidates at one to two spacings from it until one is
  // inside and free; after kTries failures it leaves the active set. (The
  // newest rather than a random one: the sample then grows as a chain of
  // neighbours, whose points lie near each other in memory, which makes
  // both the sampling and the triangulation faster.)
  std::vector<int32_t> active;
  for (size_t p = 0; p < s.points.size(); ++p) active.push_back(static_cast<int32_t>(p));
  const double scale = 4.0 * spacing / 32768.0;
  const double lattice = spacing / kLatticeSteps;
  const double low2 = spacing * spacing, high2 = 4.0 * spacing * spacing;
  // Random tries leave a few spots where a point would still fit, and a
  // spot that large makes thin triangles: each square's quarters are tried
  // in order, and the sampling grows again from every point so added, until
  // a pass finds none.
  for (bool again = true; again;) {
    while (!active.empty()) {
      size_t pick = active.size() - 1;
      int32_t from = active[pick];
      double ax = s.points[from].x, ay = s.points[from].y;
      bool found = false;
      for (int t = 0; t < kTries && !found; ++t) {
        double dx, dy, d2;
        do {
          int u, v;
          NextRandomPair(random, &u, &v);
          dx = (u + 0.5) * scale - 2.0 * spacing;
          dy = (v + 0.5) * scale - 2.0 * spacing;
          d2 = dx * dx + dy * dy;
        } while (d2 < low2 || d2 > high2);
        double px = s.minx + std::nearbyint((ax + dx - s.minx) / lattice) * lattice;
        double py = ay + dy;
        if (!s.Free(px, py, spacing, true) || !Inside(s, index, px, py)) continue;
        s.Add(px, py);
        active.push_back(static_cast<int32_t>(s.points.size() - 1));
        found = true;
      }
      if (!found) {
        active.pop_back();
      }
    }
    again = false;
    for (int r = 0; r < s.rows; ++r)
      for (int c = 0; c < s.columns; ++c)
        for (int q = 0; q < 4; ++q) {
          double px = s.minx + std::nearbyint((c + 0.25 + 0.5 * (q % 2)) * kLatticeSteps) * lattice;
          double py = s.miny + (r + 0.25 + 0.5 * (q / 2)) * s.cell;
          if (!s.Free(px, py, spacing, true) || !Inside(s, index, px, py)) continue;
          s.Add(px, py);
          active.push_back(static_cast<int32_t>(s.points.size() - 1));
          again = true;
        }
  }
  for (const Sample::Sampled& p : s.points)
    if (AddPoint(points, nullptr, p.x, p.y) != 0) return 1;
  return 0;
}

}  // namespace

int FillCountForCells(double cells) {
  double count = std::round(cells / kCellsPerFillPoint);
  if (!(count >= 3)) return 3;
  return count < 2147483647.0 ? static_cast<int>(count) : 2147483647;
}

double FillAreaForSpacing(double count, double spacing) {
  return count * spacing * spacing / kPacking;
}

int FillGrid(Point** points, Bounds* bounds, int count, const Outline* outline,
             const OutlineIndex* index, Random* random) {
  if (count < 3) {
    std::fputs("Parameter out of range\n", MessageStream());
    return 1;
  }
  int failed;
  try {
    if (outline != nullptr) {
      failed = SampleArea(*outline, *index, count, random, points);
    } else {
      const Bounds& b = *bounds;
      Outline rectangle;
      rectangle.rings.push_back(
          {{b.minx, b.miny}, {b.maxx, b.miny}, {b.maxx, b.maxy}, {b.minx, b.maxy}});
      OutlineIndex rectangle_index;
      IndexOutline(rectangle, &rectangle_index);
      failed = SampleArea(rectangle, rectangle_index, count, random, points);
    }
  } catch (const std::bad_alloc&) {
    failed = 1;
  }
  // 2: SampleArea said why.
  if (failed == 1) std::fputs("Out of memory\n", MessageStream());
  return failed != 0 ? 1 : 0;
}
