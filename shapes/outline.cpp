#include "shapes/outline.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <utility>

#include "core/exact_trig.h"

namespace {

double TwoPi() { return 2.0 * std::atan2(0.0, -1.0); }

// The inside index holds at most this many entries per edge.
constexpr double kMostIndexEntriesPerEdge = 16;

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

// Edges filed into horizontal bands by the heights they span, so that a
// test at one height reads only the edges of its band. An edge is filed in
// every band it spans, so tall edges in numbers (a comb's teeth, a
// sunburst's rays) would fill bands times edges entries: from about half
// as many bands as edges (at most 2^20), fewer and taller ones until the
// entries are within kMostIndexEntriesPerEdge per edge. (Which edges a
// band holds changes nothing in an answer read from it, only its speed.)
struct Bands {
  double miny = 0, height = 1;
  int count = 0;
  std::vector<uint32_t> start;  // entries of band b: filed[start[b] .. start[b + 1])
  std::vector<uint32_t> filed;  // edge numbers, in their order within each band

  int Of(double y) const {
    double b = std::floor((y - miny) / height);
    return b < 0 ? 0 : b >= count ? count - 1 : static_cast<int>(b);
  }
};

// spans[e]: the lowest and highest height of edge e. REQUIRES: some edge.
// May throw bad_alloc.
Bands FileIntoBands(const std::vector<std::pair<double, double>>& spans, double miny, double maxy) {
  Bands bands;
  bands.miny = miny;
  bands.count = static_cast<int>(std::min<size_t>(spans.size() / 2 + 1, 1 << 20));
  for (;;) {
    bands.height = (maxy - miny) / bands.count;
    if (!(bands.height > 0)) {
      bands.count = 1;
      bands.height = 1;
      break;
    }
    if (bands.count == 1) break;
    double entries = 0;
    for (const auto& span : spans) entries += bands.Of(span.second) - bands.Of(span.first) + 1;
    if (entries <= kMostIndexEntriesPerEdge * static_cast<double>(spans.size())) break;
    bands.count = (bands.count + 1) / 2;
  }
  bands.start.assign(static_cast<size_t>(bands.count) + 1, 0);
  for (const auto& span : spans)
    for (int b = bands.Of(span.first), last = bands.Of(span.second); b <= last; ++b)
      ++bands.start[b + 1];
  for (int b = 0; b < bands.count; ++b) bands.start[b + 1] += bands.start[b];
  bands.filed.resize(bands.start[bands.count]);
  std::vector<uint32_t> next(bands.start.begin(), bands.start.end() - 1);
  for (uint32_t e = 0; e < spans.size(); ++e)
    for (int b = bands.Of(spans[e].first), last = bands.Of(spans[e].second); b <= last; ++b)
      bands.filed[next[b]++] = e;
  return bands;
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

Bounds RingBox(const std::vector<OutlinePoint>& ring) {
  Bounds box{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (const OutlinePoint& p : ring) {
    box.minx = std::min(box.minx, p.x);
    box.maxx = std::max(box.maxx, p.x);
    box.miny = std::min(box.miny, p.y);
    box.maxy = std::max(box.maxy, p.y);
  }
  return box;
}

Bounds OutlineBox(const Outline& outline) {
  Bounds box = RingBox(outline.rings.front());
  for (const auto& ring : outline.rings) {
    if (ring.empty()) continue;
    Bounds b = RingBox(ring);
    box.minx = std::min(box.minx, b.minx);
    box.maxx = std::max(box.maxx, b.maxx);
    box.miny = std::min(box.miny, b.miny);
    box.maxy = std::max(box.maxy, b.maxy);
  }
  return box;
}

double OutlineLength(const Outline& outline) {
  double length = 0;
  for (const auto& ring : outline.rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      const OutlinePoint& a = ring[i];
      const OutlinePoint& b = ring[(i + 1) % ring.size()];
      length += std::hypot(b.x - a.x, b.y - a.y);
    }
  return length;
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
  // of others is a hole. Rings do not cross, so the parity of that number
  // is the parity of the crossings of all other rings' edges by a ray from
  // one of its vertices (a ring not holding the vertex is crossed an even
  // number of times). The edges are sorted into horizontal bands, as for
  // the inside test, so a ring reads only the edges at its vertex's height.
  struct Edge {
    OutlinePoint a, b;  // a ring's vertex and the one before it
    uint32_t ring;
  };
  std::vector<Edge> edges;
  for (size_t r = 0; r < outline.rings.size(); ++r) {
    const auto& ring = outline.rings[r];
    size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++)
      if (ring[i].y != ring[j].y) edges.push_back({ring[i], ring[j], static_cast<uint32_t>(r)});
  }
  Bands bands;
  if (!edges.empty()) {
    std::vector<std::pair<double, double>> spans;
    spans.reserve(edges.size());
    for (const Edge& e : edges) spans.push_back({std::min(e.a.y, e.b.y), std::max(e.a.y, e.b.y)});
    Bounds box = OutlineBox(outline);
    bands = FileIntoBands(spans, box.miny, box.maxy);
  }
  double area = 0;
  for (size_t i = 0; i < outline.rings.size(); ++i) {
    const auto& ring = outline.rings[i];
    const OutlinePoint p = ring.front();
    int depth = 0;
    if (bands.count > 0) {
      int k = bands.Of(p.y);
      for (uint32_t at = bands.start[k]; at < bands.start[k + 1]; ++at) {
        const Edge& e = edges[bands.filed[at]];
        if (e.ring == i) continue;
        // The crossing count's test, with each edge from a vertex to the
        // one before it, in this order of operations.
        if ((e.a.y > p.y) != (e.b.y > p.y) &&
            p.x < e.a.x + (p.y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y))
          ++depth;
      }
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
  std::vector<std::pair<double, double>> spans;
  spans.reserve(edges.size());
  for (const auto& e : edges) spans.push_back({std::min(e.y0, e.y1), std::max(e.y0, e.y1)});
  Bounds box = OutlineBox(outline);
  Bands bands = FileIntoBands(spans, box.miny, box.maxy);
  out->miny = bands.miny;
  out->band_height = bands.height;
  out->bands = bands.count;
  out->band_start = bands.start;
  out->edges.resize(bands.filed.size());
  for (size_t k = 0; k < bands.filed.size(); ++k) out->edges[k] = edges[bands.filed[k]];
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

namespace {

// Whether p comes before q in the sweep's order: by x, then by y.
bool Before(OutlinePoint p, OutlinePoint q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }

// Where segments ab and cd meet, which they do: where they cross, or a
// point of one on the other.
OutlinePoint MeetingPoint(OutlinePoint a, OutlinePoint b, OutlinePoint c, OutlinePoint d) {
  double d1 = Orient(c, d, a), d2 = Orient(c, d, b);
  if (d1 != d2 && ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0))) {
    double t = d1 / (d1 - d2);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  if (d1 == 0 && OnSegment(c, d, a)) return a;
  if (d2 == 0 && OnSegment(c, d, b)) return b;
  if (Orient(a, b, c) == 0 && OnSegment(a, b, c)) return c;
  return d;
}

}  // namespace

bool OutlineCrosses(const Outline& outline, OutlinePoint* where) {
  // A sweep from left to right (Shamos and Hoey): the edges that the sweep
  // line crosses are kept in their order along it, and each edge is compared
  // with its neighbours in that order when it comes in and they are
  // compared with each other when it leaves. Until the leftmost place where
  // two edges meet, that order is the edges' true order, and the two edges
  // meeting there are neighbours in it before the sweep passes the place.
  // n log n for n edges, whatever the outline's shape.
  struct Edge {
    OutlinePoint a, b;         // in ring order
    OutlinePoint left, right;  // the same ends in the sweep's order
    size_t ring, index, ring_size;
  };
  std::vector<Edge> edges;
  for (size_t r = 0; r < outline.rings.size(); ++r) {
    const auto& ring = outline.rings[r];
    for (size_t i = 0; i < ring.size(); ++i) {
      OutlinePoint a = ring[i], b = ring[(i + 1) % ring.size()];
      if (a.x == b.x && a.y == b.y) {
        // A vertex repeated: its neighbours meet there.
        *where = a;
        return true;
      }
      bool forward = Before(a, b);
      edges.push_back({a, b, forward ? a : b, forward ? b : a, r, i, ring.size()});
    }
  }
  if (edges.empty()) return false;
  // Whether edges p and q meet other than where one ring's neighbouring
  // edges join; *where receives the place.
  auto meet = [&](uint32_t i, uint32_t j) {
    const Edge& p = edges[i];
    const Edge& q = edges[j];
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
        return false;
      }
    }
    if (!SegmentsMeet(p.a, p.b, q.a, q.b)) return false;
    *where = MeetingPoint(p.a, p.b, q.a, q.b);
    return true;
  };
  // Events: an edge comes in at its left end and leaves at its right end;
  // at one point, those that come in first, so that edges touching there
  // are in the order together.
  struct Event {
    OutlinePoint at;
    bool leaves;
    uint32_t edge;
  };
  std::vector<Event> events;
  events.reserve(2 * edges.size());
  for (uint32_t e = 0; e < edges.size(); ++e) {
    events.push_back({edges[e].left, false, e});
    events.push_back({edges[e].right, true, e});
  }
  std::sort(events.begin(), events.end(), [](const Event& p, const Event& q) {
    if (p.at.x != q.at.x) return p.at.x < q.at.x;
    if (p.at.y != q.at.y) return p.at.y < q.at.y;
    if (p.leaves != q.leaves) return !p.leaves;
    return p.edge < q.edge;
  });
  // The order along the sweep line: of two edges, the one that came in
  // later is placed by the side of the other on which its left end lies
  // (its right end when the left one lies on the other's line).
  auto below = [&edges](uint32_t i, uint32_t j) {
    if (i == j) return false;
    const Edge& p = edges[i];
    const Edge& q = edges[j];
    bool p_later = Before(q.left, p.left) || (!Before(p.left, q.left) && i > j);
    const Edge& later = p_later ? p : q;
    const Edge& earlier = p_later ? q : p;
    double side = Orient(earlier.left, earlier.right, later.left);
    if (side == 0) side = Orient(earlier.left, earlier.right, later.right);
    if (side == 0) side = p_later == (i > j) ? 1 : -1;  // on one line: by number
    return p_later ? side < 0 : side > 0;
  };
  std::set<uint32_t, decltype(below)> order(below);
  std::vector<std::set<uint32_t, decltype(below)>::iterator> place(edges.size(), order.end());
  for (const Event& event : events) {
    if (!event.leaves) {
      auto at = order.insert(event.edge).first;
      place[event.edge] = at;
      if (at != order.begin() && meet(*std::prev(at), event.edge)) return true;
      if (std::next(at) != order.end() && meet(event.edge, *std::next(at))) return true;
    } else {
      auto at = place[event.edge];
      if (at != order.begin() && std::next(at) != order.end() &&
          meet(*std::prev(at), *std::next(at)))
        return true;
      order.erase(at);
    }
  }
  return false;
}
