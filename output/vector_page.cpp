/*
 * Scales and shifts drawing vertices onto the page in points, then rounds them to whole
 * hundredths.
 */
#include "output/vector_page.h"

#include <cmath>
#include <new>

// NaN fails the first comparison and so takes the lower limit.
int64_t PageUnits(double points) {
  double v = std::round(points * kUnitsPerPoint);
  // Vertices lie on the page, but a clamp keeps any slip representable.
  if (!(v > -2e9)) return -2000000000;
  // Both limits fit int32_t, which PlaceVertices narrows to.
  if (v > 2e9) return 2000000000;
  return static_cast<int64_t>(v);
}

int PlaceVertices(const Drawing& d, const PageLayout& layout, bool y_down, PageVertices* out) {
  try {
    size_t n = d.x.size();
    out->x.resize(n);
    out->y.resize(n);
    for (size_t k = 0; k < n; ++k) {
      double px = d.x[k] * layout.scale + layout.dx;
      double py = d.y[k] * layout.scale + layout.dy;
      out->x[k] = static_cast<int32_t>(PageUnits(px));
      // With y_down on a 792 point page, py = 30 becomes 76200.
      out->y[k] = static_cast<int32_t>(PageUnits(y_down ? layout.height - py : py));
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
