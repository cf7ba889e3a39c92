#include "shapes/trace.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Douglas-Peucker on an open run of points from first to last (both kept),
// with an explicit stack: marks keep[i] for the points that stay.
// *budget counts down the points measured; false when it runs out (a
// winding outline can make the splits uneven, and the work quadratic).
bool Simplify(const std::vector<OutlinePoint>& p, size_t first, size_t last, double tolerance,
              std::vector<bool>* keep, int64_t* budget) {
  std::vector<std::pair<size_t, size_t>> stack{{first, last}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    *budget -= static_cast<int64_t>(b - a);
    if (*budget < 0) return false;
    double dx = p[b].x - p[a].x, dy = p[b].y - p[a].y;
    double length = std::sqrt(dx * dx + dy * dy);
    double worst = -1;
    size_t at = a;
    for (size_t i = a + 1; i < b; ++i) {
      double ex = p[i].x - p[a].x, ey = p[i].y - p[a].y;
      double d = length > 0 ? std::fabs(ex * dy - ey * dx) / length : std::sqrt(ex * ex + ey * ey);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (worst <= tolerance) continue;
    (*keep)[at] = true;
    stack.push_back({a, at});
    stack.push_back({at, b});
  }
  return true;
}

// The ring simplified, or empty when *budget ran out.
std::vector<OutlinePoint> SimplifyRing(const std::vector<OutlinePoint>& ring, double tolerance,
                                       int64_t* budget) {
  size_t n = ring.size();
  // Anchored at the first vertex and the one farthest from it.
  size_t far = 0;
  double best = -1;
  for (size_t i = 1; i < n; ++i) {
    double dx = ring[i].x - ring[0].x, dy = ring[i].y - ring[0].y;
    if (dx * dx + dy * dy > best) {
      best = dx * dx + dy * dy;
      far = i;
    }
  }
  std::vector<OutlinePoint> closed(ring);
  closed.push_back(ring[0]);
  std::vector<bool> keep(n + 1, false);
  keep[0] = keep[far] = keep[n] = true;
  std::vector<OutlinePoint> out;
  if (!Simplify(closed, 0, far, tolerance, &keep, budget) ||
      !Simplify(closed, far, n, tolerance, &keep, budget))
    return out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(ring[i]);
  return out;
}

}  // namespace

void ShrinkMask(Mask* mask, int most) {
  int64_t w = mask->width, h = mask->height;
  int64_t factor = (std::max(w, h) + most - 1) / most;
  if (factor <= 1) return;
  int64_t sw = (w + factor - 1) / factor, sh = (h + factor - 1) / factor;
  std::vector<uint32_t> count(static_cast<size_t>(sw * sh), 0);
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x)
      count[static_cast<size_t>((y / factor) * sw + x / factor)] +=
          mask->inside[static_cast<size_t>(y * w + x)] != 0;
  Mask small;
  small.width = static_cast<int>(sw);
  small.height = static_cast<int>(sh);
  small.inside.assign(count.size(), 0);
  for (int64_t by = 0; by < sh; ++by)
    for (int64_t bx = 0; bx < sw; ++bx) {
      // The block's pixels within the image (the last row and column of
      // blocks may be cut short).
      int64_t bw = std::min(factor, w - bx * factor), bh = std::min(factor, h - by * factor);
      size_t at = static_cast<size_t>(by * sw + bx);
      small.inside[at] = 2 * static_cast<int64_t>(count[at]) >= bw * bh;
    }
  *mask = std::move(small);
}

int TraceMask(const Mask& mask, double tolerance, Outline* out) {
  out->rings.clear();
  int64_t budget = kMostSimplifyWork;
  // Padded by one outside pixel on every side; (i, j) with y up.
  const int64_t w = mask.width + 2, h = mask.height + 2;
  auto inside = [&](int64_t i, int64_t j) -> bool {
    if (i < 1 || j < 1 || i > mask.width || j > mask.height) return false;
    int64_t row = mask.height - j;  // j = 1 is the bottom row
    return mask.inside[static_cast<size_t>(row * mask.width + (i - 1))] != 0;
  };
  // A crossing point: the middle of the edge from (i, j) to its right
  // neighbour (even ids) or to the one above it (odd ids).
  auto horizontal = [&](int64_t i, int64_t j) { return (j * w + i) * 2; };
  auto vertical = [&](int64_t i, int64_t j) { return (j * w + i) * 2 + 1; };
  // Each crossing starts one segment; following them closes every ring.
  std::unordered_map<int64_t, int64_t> next;
  std::vector<int64_t> starts;
  for (int64_t j = 0; j + 1 < h; ++j)
    for (int64_t i = 0; i + 1 < w; ++i) {
      // The cell's corners counter-clockwise from the bottom left, and its
      // edges after each corner: bottom, right, top, left.
      bool c[4] = {inside(i, j), inside(i + 1, j), inside(i + 1, j + 1), inside(i, j + 1)};
      if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3]) continue;
      int64_t edge[4] = {horizontal(i, j), vertical(i + 1, j), horizontal(i, j + 1),
                         vertical(i, j)};
      // Crossings in counter-clockwise order; leaving the inside (exit) or
      // entering it. With the inside on the left, a segment runs from each
      // exit to the crossing just before it, which cuts off each inside
      // corner of a saddle on its own.
      int64_t crossing[4];
      bool exits[4];
      int m = 0;
      for (int k = 0; k < 4; ++k)
        if (c[k] != c[(k + 1) % 4]) {
          crossing[m] = edge[k];
          exits[m++] = c[k];
        }
      for (int k = 0; k < m; ++k)
        if (exits[k]) {
          next[crossing[k]] = crossing[(k + m - 1) % m];
          starts.push_back(crossing[k]);
        }
    }
  auto point_of = [&](int64_t id) {
    int64_t cell = id / 2;
    double x = static_cast<double>(cell % w) - 1, y = static_cast<double>(cell / w) - 1;
    if (id % 2 == 0)
      x += 0.5;
    else
      y += 0.5;
    return OutlinePoint{x, y};
  };
  for (int64_t start : starts) {
    auto found = next.find(start);
    if (found == next.end() || found->second < 0) continue;  // already on a ring
    std::vector<OutlinePoint> ring;
    int64_t at = start;
    while (true) {
      auto it = next.find(at);
      if (it == next.end() || it->second < 0) break;
      ring.push_back(point_of(at));
      int64_t to = it->second;
      it->second = -1;
      at = to;
    }
    if (ring.size() < 3) continue;
    std::vector<OutlinePoint> simple = SimplifyRing(ring, tolerance, &budget);
    if (budget < 0) return 1;
    if (simple.size() >= 3) out->rings.push_back(std::move(simple));
  }
  return 0;
}
