#include "shapes/outline.h"

#include <algorithm>
#include <cmath>

#include "core/exact_trig.h"

namespace {

double TwoPi() { return 2.0 * std::atan2(0.0, -1.0); }

// Curved shapes are polygons of this many vertices: on a rectangle of
// 8000 units a circle's chords stray from the true circle by a sixth of a
// unit, well inside one cell.
constexpr int kCurveVertices = 720;

std::vector<OutlinePoint> Circle(double radius) {
  std::vector<OutlinePoint> ring;
  double step = TwoPi() / kCurveVertices;
  for (int k = 0; k < kCurveVertices; ++k) {
    double a = k * step;
    ring.push_back({ExactCos(a) * radius, ExactSin(a) * radius});
  }
  return ring;
}

// A regular polygon of n corners, the first at angle start.
std::vector<OutlinePoint> Regular(int n, double start, double radius) {
  std::vector<OutlinePoint> ring;
  for (int k = 0; k < n; ++k) {
    double a = start + k * TwoPi() / n;
    ring.push_back({ExactCos(a) * radius, ExactSin(a) * radius});
  }
  return ring;
}

// The classic heart curve: x = 16 sin^3 t, y = 13 cos t - 5 cos 2t - 2 cos 3t - cos 4t.
// The curve's notch ends in a cusp, an ever thinner wedge of outside that
// no cell can follow; the vertices within 6 degrees of it are left out, so
// that the notch ends in a flat bottom a few hundredths of the curve's
// units wide, under a hundredth of the heart's height above the tip.
constexpr int kHeartNotchVertices = kCurveVertices / 60;

std::vector<OutlinePoint> Heart() {
  std::vector<OutlinePoint> ring;
  double step = TwoPi() / kCurveVertices;
  for (int k = kHeartNotchVertices; k <= kCurveVertices - kHeartNotchVertices; ++k) {
    double t = k * step;
    double s = ExactSin(t);
    double x = 16.0 * (s * s * s);
    double y = ((13.0 * ExactCos(t) - 5.0 * ExactCos(2.0 * t)) - 2.0 * ExactCos(3.0 * t)) -
               ExactCos(4.0 * t);
    ring.push_back({x, y});
  }
  return ring;
}

// A five-pointed star, one point straight up; the inner corners lie on the
// lines between the outer ones, as in a drawn pentagram.
std::vector<OutlinePoint> Star() {
  std::vector<OutlinePoint> ring;
  double pi = TwoPi() / 2.0;
  double inner = ExactCos(2.0 * pi / 5.0) / ExactCos(pi / 5.0);
  for (int k = 0; k < 10; ++k) {
    double a = pi / 2.0 + k * (pi / 5.0);
    double radius = k % 2 == 0 ? 1.0 : inner;
    ring.push_back({ExactCos(a) * radius, ExactSin(a) * radius});
  }
  return ring;
}

// Twice the signed area of a ring (positive counter-clockwise).
double TwiceArea(const std::vector<OutlinePoint>& ring) {
  double sum = 0;
  size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const OutlinePoint& a = ring[i];
    const OutlinePoint& b = ring[(i + 1) % n];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

// Whether p is inside ring, by the crossing count.
bool InsideRing(const std::vector<OutlinePoint>& ring, OutlinePoint p) {
  bool inside = false;
  size_t n = ring.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const OutlinePoint& a = ring[i];
    const OutlinePoint& b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
      inside = !inside;
  }
  return inside;
}

double Orient(OutlinePoint a, OutlinePoint b, OutlinePoint c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool OnSegment(OutlinePoint a, OutlinePoint b, OutlinePoint p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Whether segments ab and cd share any point.
bool SegmentsMeet(OutlinePoint a, OutlinePoint b, OutlinePoint c, OutlinePoint d) {
  double d1 = Orient(c, d, a), d2 = Orient(c, d, b), d3 = Orient(a, b, c), d4 = Orient(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) ||
         (d3 == 0 && OnSegment(a, b, c)) || (d4 == 0 && OnSegment(a, b, d));
}

}  // namespace

const char* BuiltInNames() { return "circle, ellipse, heart, star, hexagon, ring"; }

int BuiltInOutline(const std::string& name, Outline* out) {
  *out = Outline{};
  if (name == "circle") {
    out->rings.push_back(Circle(1.0));
  } else if (name == "ellipse") {
    out->rings.push_back(Circle(1.0));
    out->keep_aspect = false;
  } else if (name == "heart") {
    out->rings.push_back(Heart());
  } else if (name == "star") {
    out->rings.push_back(Star());
  } else if (name == "hexagon") {
    out->rings.push_back(Regular(6, 0.0, 1.0));
  } else if (name == "ring") {
    out->rings.push_back(Circle(1.0));
    out->rings.push_back(Circle(0.5));
  } else {
    return 1;
  }
  return 0;
}

Bounds OutlineBox(const Outline& outline) {
  const OutlinePoint& first = outline.rings.front().front();
  Bounds box{first.x, first.y, first.x, first.y};
  for (const auto& ring : outline.rings)
    for (const OutlinePoint& p : ring) {
      box.minx = std::min(box.minx, p.x);
      box.maxx = std::max(box.maxx, p.x);
      box.miny = std::min(box.miny, p.y);
      box.maxy = std::max(box.maxy, p.y);
    }
  return box;
}

Outline FitOutline(const Outline& outline, const Bounds& rect) {
  Bounds box = OutlineBox(outline);
  double w = box.maxx - box.minx, h = box.maxy - box.miny;
  double rw = rect.maxx - rect.minx, rh = rect.maxy - rect.miny;
  double sx = w > 0 ? rw / w : 1.0, sy = h > 0 ? rh / h : 1.0;
  if (outline.keep_aspect) sx = sy = std::min(sx, sy);
  // The box's centre goes to the rectangle's centre.
  double bx = (box.minx + box.maxx) * 0.5, by = (box.miny + box.maxy) * 0.5;
  double cx = (rect.minx + rect.maxx) * 0.5, cy = (rect.miny + rect.maxy) * 0.5;
  if (sx == 1.0 && sy == 1.0 && bx == cx && by == cy) return outline;
  Outline fitted = outline;
  for (auto& ring : fitted.rings)
    for (OutlinePoint& p : ring) {
      p.x = cx + (p.x - bx) * sx;
      p.y = cy + (p.y - by) * sy;
    }
  return fitted;
}

double OutlineArea(const Outline& outline) {
  // Each ring counts with the sign of its depth: a ring inside an odd number
  // of others is a hole.
  // Only rings whose bounding box holds the point can hold it.
  struct Box {
    double minx, miny, maxx, maxy;
  };
  std::vector<Box> boxes;
  boxes.reserve(outline.rings.size());
  for (const auto& ring : outline.rings) {
    Box b{ring.front().x, ring.front().y, ring.front().x, ring.front().y};
    for (const OutlinePoint& p : ring) {
      b.minx = std::fmin(b.minx, p.x);
      b.miny = std::fmin(b.miny, p.y);
      b.maxx = std::fmax(b.maxx, p.x);
      b.maxy = std::fmax(b.maxy, p.y);
    }
    boxes.push_back(b);
  }
  double area = 0;
  for (size_t i = 0; i < outline.rings.size(); ++i) {
    const auto& ring = outline.rings[i];
    const OutlinePoint p = ring.front();
    int depth = 0;
    for (size_t j = 0; j < outline.rings.size(); ++j) {
      const Box& b = boxes[j];
      if (j == i || p.x < b.minx || p.x > b.maxx || p.y < b.miny || p.y > b.maxy) continue;
      if (InsideRing(outline.rings[j], p)) ++depth;
    }
    double a = std::fabs(TwiceArea(ring)) * 0.5;
    area += depth % 2 == 0 ? a : -a;
  }
  return area;
}

void IndexOutline(const Outline& outline, OutlineIndex* out) {
  *out = OutlineIndex{};
  std::vector<OutlineIndex::Edge> edges;
  for (const auto& ring : outline.rings) {
    size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
      const OutlinePoint& a = ring[i];
      const OutlinePoint& b = ring[(i + 1) % n];
      if (a.y != b.y) edges.push_back({a.x, a.y, b.x, b.y});  // level edges cross no ray
    }
  }
  if (edges.empty()) return;
  Bounds box = OutlineBox(outline);
  int bands = static_cast<int>(std::min<size_t>(edges.size() / 2 + 1, 1 << 20));
  out->miny = box.miny;
  out->band_height = (box.maxy - box.miny) / bands;
  if (!(out->band_height > 0)) {
    bands = 1;
    out->band_height = 1;
  }
  out->bands = bands;
  auto band_of = [&](double y) {
    double b = std::floor((y - out->miny) / out->band_height);
    return b < 0 ? 0 : b >= bands ? bands - 1 : static_cast<int>(b);
  };
  std::vector<uint32_t> count(bands + 1, 0);
  for (const auto& e : edges)
    for (int b = band_of(std::min(e.y0, e.y1)), last = band_of(std::max(e.y0, e.y1)); b <= last;
         ++b)
      ++count[b + 1];
  for (int b = 0; b < bands; ++b) count[b + 1] += count[b];
  out->band_start = count;
  out->edges.resize(count[bands]);
  for (const auto& e : edges)
    for (int b = band_of(std::min(e.y0, e.y1)), last = band_of(std::max(e.y0, e.y1)); b <= last;
         ++b)
      out->edges[count[b]++] = e;
}

bool InsideOutline(const OutlineIndex& index, double x, double y) {
  if (index.bands == 0) return false;
  double fb = std::floor((y - index.miny) / index.band_height);
  if (!(fb >= 0) || fb >= index.bands) {
    // Only the top edge's height rounds into the band past the last.
    if (fb != index.bands) return false;
    fb = index.bands - 1;
  }
  int b = static_cast<int>(fb);
  bool inside = false;
  for (uint32_t i = index.band_start[b], end = index.band_start[b + 1]; i < end; ++i) {
    const OutlineIndex::Edge& e = index.edges[i];
    if ((e.y0 > y) != (e.y1 > y) && x < e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0))
      inside = !inside;
  }
  return inside;
}

bool OutlineCrosses(const Outline& outline, OutlinePoint* where) {
  // The edges sorted into a grid of about as many squares as edges; only
  // edges sharing a square are compared.
  struct Edge {
    OutlinePoint a, b;
    size_t ring, index, ring_size;
  };
  std::vector<Edge> edges;
  for (size_t r = 0; r < outline.rings.size(); ++r) {
    const auto& ring = outline.rings[r];
    for (size_t i = 0; i < ring.size(); ++i)
      edges.push_back({ring[i], ring[(i + 1) % ring.size()], r, i, ring.size()});
  }
  if (edges.empty()) return false;
  Bounds box = OutlineBox(outline);
  int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(edges.size()))));
  double w = (box.maxx - box.minx) / side, h = (box.maxy - box.miny) / side;
  auto cell = [&](double v, double low, double size) {
    if (!(size > 0)) return 0;
    int c = static_cast<int>((v - low) / size);
    return std::max(0, std::min(side - 1, c));
  };
  std::vector<std::vector<uint32_t>> squares(static_cast<size_t>(side) * side);
  for (uint32_t e = 0; e < edges.size(); ++e) {
    const Edge& g = edges[e];
    int x0 = cell(std::min(g.a.x, g.b.x), box.minx, w),
        x1 = cell(std::max(g.a.x, g.b.x), box.minx, w);
    int y0 = cell(std::min(g.a.y, g.b.y), box.miny, h),
        y1 = cell(std::max(g.a.y, g.b.y), box.miny, h);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) squares[static_cast<size_t>(y) * side + x].push_back(e);
  }
  for (const auto& square : squares)
    for (size_t i = 0; i < square.size(); ++i)
      for (size_t j = i + 1; j < square.size(); ++j) {
        const Edge& p = edges[square[i]];
        const Edge& q = edges[square[j]];
        if (p.ring == q.ring) {
          size_t n = p.ring_size;
          // Neighbouring edges of a ring meet at their shared corner only,
          // unless they fold back onto each other.
          bool next = (p.index + 1) % n == q.index, previous = (q.index + 1) % n == p.index;
          if (next || previous) {
            const Edge& first = next ? p : q;
            const Edge& second = next ? q : p;
            if (n > 2 && Orient(first.a, first.b, second.b) == 0 &&
                (second.b.x - first.b.x) * (first.a.x - first.b.x) +
                        (second.b.y - first.b.y) * (first.a.y - first.b.y) >
                    0) {
              *where = first.b;
              return true;
            }
            continue;
          }
        }
        if (SegmentsMeet(p.a, p.b, q.a, q.b)) {
          *where = p.a;
          return true;
        }
      }
  return false;
}
