#include "shapes/outline_pieces.h"

#include <cmath>
#include <vector>

#include "core/records.h"

namespace {

double RingArea(const std::vector<OutlinePoint>& ring) {
  double twice = 0;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    twice += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
  return std::fabs(twice) / 2;
}

bool BoxWithin(const Bounds& a, const Bounds& b) {
  return a.minx >= b.minx && a.maxx <= b.maxx && a.miny >= b.miny && a.maxy <= b.maxy;
}

// Whether p lies inside ring, by crossings.
bool InsideRing(const std::vector<OutlinePoint>& ring, OutlinePoint p) {
  bool inside = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const OutlinePoint& a = ring[i];
    const OutlinePoint& b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
      inside = !inside;
  }
  return inside;
}

}  // namespace

void KeepLargestPiece(Outline* outline, size_t* left_out, double* share) {
  *left_out = 0;
  *share = 0;
  const auto& rings = outline->rings;
  size_t n = rings.size();
  if (n < 2) return;
  std::vector<Bounds> box(n);
  std::vector<double> area(n);
  for (size_t i = 0; i < n; ++i) {
    box[i] = RingBox(rings[i]);
    area[i] = RingArea(rings[i]);
  }
  // The rings around each ring, by one of its vertices (rings that do not
  // cross lie wholly inside or outside one another); of those, the one of
  // depth one less is its parent.
  std::vector<int> depth(n, 0);
  std::vector<std::vector<size_t>> around(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      if (j != i && BoxWithin(box[i], box[j]) && InsideRing(rings[j], rings[i][0])) {
        ++depth[i];
        around[i].push_back(j);
      }
  // Each ring's piece: an outer ring (even depth) is its own, a hole its
  // parent's.
  std::vector<size_t> piece(n);
  std::vector<double> piece_area(n, 0);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    piece[i] = i;
    if (depth[i] % 2 == 1)
      for (size_t j : around[i])
        if (depth[j] == depth[i] - 1) piece[i] = j;
  }
  size_t pieces = 0;
  for (size_t i = 0; i < n; ++i) {
    double signed_area = depth[i] % 2 == 0 ? area[i] : -area[i];
    piece_area[piece[i]] += signed_area;
    total += signed_area;
    if (piece[i] == i) ++pieces;
  }
  if (pieces < 2) return;
  size_t kept = n;
  for (size_t i = 0; i < n; ++i)
    if (piece[i] == i && (kept == n || piece_area[i] > piece_area[kept])) kept = i;
  std::vector<std::vector<OutlinePoint>> stay;
  for (size_t i = 0; i < n; ++i)
    if (piece[i] == kept) stay.push_back(rings[i]);
  *left_out = pieces - 1;
  *share = total > 0 ? 1 - piece_area[kept] / total : 0;
  outline->rings = std::move(stay);
}
