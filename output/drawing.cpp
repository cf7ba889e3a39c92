/*
 * Lists the walls at each vertex with a counting sort, then walks from wall to unused wall until
 * stuck, so each walk becomes one run.
 */
#include "output/drawing.h"

#include <algorithm>
#include <new>

int JoinWalls(const Drawing& d, WallRuns* out) {
  try {
    size_t n = d.x.size(), m = d.walls.size() / 2;
    // The walls at each vertex, as one array cut by offsets.
    std::vector<size_t> offset(n + 1, 0);
    // Counted one slot up, so that after the running sum v's walls lie from offset[v] up to
    // offset[v + 1].
    for (int32_t v : d.walls) ++offset[v + 1];
    for (size_t v = 0; v < n; ++v) offset[v + 1] += offset[v];
    std::vector<size_t> fill(offset.begin(), offset.end() - 1);
    std::vector<uint32_t> at(2 * m);
    for (size_t w = 0; w < m; ++w) {
      at[fill[d.walls[2 * w]]++] = static_cast<uint32_t>(w);
      at[fill[d.walls[2 * w + 1]]++] = static_cast<uint32_t>(w);
    }
    std::vector<size_t>& next = fill;  // each vertex's first wall not yet looked at
    // Filling left each cursor at its list's end.
    std::copy(offset.begin(), offset.end() - 1, next.begin());
    std::vector<bool> used(m, false);

    // The next unused wall at v, or m when none is left.
    auto take = [&](size_t v) -> size_t {
      while (next[v] < offset[v + 1]) {
        size_t w = at[next[v]++];
        // A wall is listed at both ends, so the other end may have used it.
        if (!used[w]) return w;
      }
      return m;
    };
    out->vertices.clear();
    out->starts.clear();
    out->vertices.reserve(m + m / 2 + 1);
    auto walk_from = [&](size_t start) {
      for (;;) {
        size_t w = take(start);
        if (w == m) return;
        out->starts.push_back(out->vertices.size());
        out->vertices.push_back(static_cast<int32_t>(start));
        size_t v = start;
        while (w != m) {
          used[w] = true;
          v = static_cast<size_t>(d.walls[2 * w]) == v ? d.walls[2 * w + 1] : d.walls[2 * w];
          out->vertices.push_back(static_cast<int32_t>(v));
          w = take(v);
        }
      }
    };
    // Walls 0-1 and 1-2 give one run from odd vertex 0, but two from vertex 1. Afterwards every
    // vertex has an even number left, so the second pass makes closed runs.
    for (size_t v = 0; v < n; ++v)
      if ((offset[v + 1] - offset[v]) % 2 == 1) walk_from(v);
    for (size_t v = 0; v < n; ++v) walk_from(v);
    out->starts.push_back(out->vertices.size());
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
