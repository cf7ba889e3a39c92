/*
 * Lays points in columns, rings or at random over a rectangle and pushes them onto a linked list.
 * Each generator refuses small counts first, then estimates memory, then takes the rectangle's
 * measures and loops, stopping at the first point that cannot be added. The column grids and the
 * random one work from the corner and size of the rectangle, the round ones from its centre and
 * half its smaller side. BlobGrid alone writes back to the caller's bounds, so a later generator
 * given the same bounds sees a larger rectangle.
 */
#include "points/grids.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/exact_trig.h"
#include "core/memory_limit.h"
#include "core/messages.h"
#include "core/point_list.h"
#include "core/random.h"

namespace {

// Share of the smaller side added to a point's distance in BlobGrid's divisor. Points nearer the
// centre than 0.6 of that side move outwards, farther ones inwards.
constexpr double kBlobFactor = 0.4;

// The rectangle's measures, computed once at the start of a generator.
struct Frame {
  double w, h;    // width and height
  double cx, cy;  // centre
  double r;       // half the smaller side
};

Frame FrameOf(const Bounds& b) {
  Frame f;
  f.w = b.maxx - b.minx;
  f.h = b.maxy - b.miny;
  f.cx = (b.maxx + b.minx) * 0.5;
  f.cy = (b.miny + b.maxy) * 0.5;
  f.r = 0.5 * (f.h < f.w ? f.h : f.w);
  return f;
}

// atan2(0, -1) is pi, and doubling it adds no rounding error.
double TwoPi() { return 2.0 * std::atan2(0.0, -1.0); }

int OutOfRange() {
  std::fputs("Parameter out of range\n", MessageStream());
  return 1;
}

int OutOfMemory() {
  std::fputs("Out of memory\n", MessageStream());
  return 1;
}

// What one point of the list takes, the allocator's own bookkeeping
// included: counts too large for the memory fail before the first point.
constexpr double kPointBytes = 48;

// The count comes in as a double, so callers can multiply two large ints without overflow.
bool PointsFit(double count) { return MemoryFits(count * kPointBytes); }

// Adds (cx + cos a * rad, cy + sin a * rad).
int AddPolar(Point** points, const Frame& f, double a, double rad) {
  return AddPoint(points, nullptr, f.cx + ExactCos(a) * rad, f.cy + ExactSin(a) * rad);
}

// The double nearest 1/4095, from its bit pattern; 4095 * K is exactly 1.
double RandomScale() {
  const uint64_t bits = 0x3F30010010010010ull;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

int UniformGrid(Point** points, Bounds* bounds, int columns, int rows) {
  if (columns < 3 || rows < 3) return OutOfRange();
  if (!PointsFit((columns + 1.0) * (rows + 1.0))) return OutOfMemory();
  const Bounds b = *bounds;
  const Frame f = FrameOf(b);
  // The counter is wider than int because the loop includes columns itself: at INT_MAX an int
  // could not step past the end.
  for (long long i = 0; i <= columns; ++i) {
    // Dividing first makes the last ratio exactly 1, so the last column is offset by the full
    // width.
    double x = b.minx + (static_cast<double>(i) / columns) * f.w;
    for (long long j = 0; j <= rows; ++j) {
      double y = b.miny + (static_cast<double>(j) / rows) * f.h;
      if (AddPoint(points, nullptr, x, y) != 0) return OutOfMemory();
    }
  }
  return 0;
}

int TriangleGrid(Point** points, Bounds* bounds, int columns, int rows) {
  if (columns < 3 || rows < 3) return OutOfRange();
  if (!PointsFit((columns + 1.0) * (rows + 1.0))) return OutOfMemory();
  const Bounds b = *bounds;
  const Frame f = FrameOf(b);
  // Half a row: with height 648 and 3 rows it is 108, so even columns start at 180 when miny is
  // 72.
  double offset = f.h / (2.0 * rows);
  for (long long i = 0; i <= columns; ++i) {
    double x = b.minx + (static_cast<double>(i) / columns) * f.w;
    if (i % 2 == 1) {
      for (long long j = 0; j <= rows; ++j) {
        double y = b.miny + (static_cast<double>(j) / rows) * f.h;
        if (AddPoint(points, nullptr, x, y) != 0) return OutOfMemory();
      }
    } else {
      // Even columns sit half a row higher and have one point fewer.
      for (int j = 0; j < rows; ++j) {
        double y = b.miny + (static_cast<double>(j) / rows) * f.h + offset;
        if (AddPoint(points, nullptr, x, y) != 0) return OutOfMemory();
      }
    }
  }
  return 0;
}

int BlobGrid(Point** points, Bounds* bounds, int columns, int rows) {
  if (columns < 3 || rows < 3) return OutOfRange();
  if (!PointsFit((columns + 1.0) * (rows + 1.0))) return OutOfMemory();
  // The grid is laid over the rectangle as it was at entry; the live one
  // grows as points land outside it.
  const Bounds b = *bounds;
  const Frame f = FrameOf(b);
  const double size = f.h < f.w ? f.h : f.w;
  for (long long i = 0; i <= columns; ++i) {
    double dx = (static_cast<double>(i) / columns) * f.w + b.minx - f.cx;
    for (long long j = 0; j <= rows; ++j) {
      double dy = (static_cast<double>(j) / rows) * f.h + b.miny - f.cy;
      double d2 = dy * dy + dx * dx;
      double x, y;
      // With both offsets zero there is nothing to scale. Skipping the division also avoids 0/0
      // when the rectangle has no size.
      if (d2 == 0.0) {
        x = f.cx + dx;
        y = f.cy + dy;
      } else {
        // With size 468, a point 234 from the centre gets 468 / 421.2, about 1.11, and lands 260
        // away.
        double s = size / (std::sqrt(d2) + kBlobFactor * size);
        x = f.cx + dx * s;
        y = f.cy + dy * s;
      }
      if (AddPoint(points, nullptr, x, y) != 0) return OutOfMemory();
      WidenBounds(bounds, x, y);
    }
  }
  return 0;
}

int CircularGrid(Point** points, Bounds* bounds, int rings, int divisions) {
  if (rings < 3 || divisions < 3) return OutOfRange();
  if (!PointsFit(1.0 * rings * divisions + 1)) return OutOfMemory();
  const Frame f = FrameOf(*bounds);
  // Each angle is k times this step rather than a running sum, so rounding errors do not build up
  // around the ring.
  double step = TwoPi() / divisions;
  for (int i = 0; i < rings; ++i) {
    double rad = (i + 1) * f.r / rings;
    for (int k = 0; k < divisions; ++k)
      if (AddPolar(points, f, k * step, rad) != 0) return OutOfMemory();
  }
  return AddPoint(points, nullptr, f.cx, f.cy);
}

int SpiralGrid(Point** points, Bounds* bounds, int spokes, int steps) {
  if (spokes < 3 || steps < 3) return OutOfRange();
  if (!PointsFit(1.0 * steps * spokes + 1)) return OutOfMemory();
  const Frame f = FrameOf(*bounds);
  const double two_pi = TwoPi();
  for (int o = 0; o < steps; ++o) {
    double rad = (o + 1) * f.r / steps;
    // Each ring starts 1/steps of a turn after the one inside it: with 3 steps, at 0, 120 and 240
    // degrees.
    double turn = o * two_pi / steps;
    for (int i = 0; i < spokes; ++i)
      if (AddPolar(points, f, i * two_pi / spokes + turn, rad) != 0) return OutOfMemory();
  }
  return AddPoint(points, nullptr, f.cx, f.cy);
}

int RandomGrid(Point** points, Bounds* bounds, int count, Random* random) {
  if (count < 3) return OutOfRange();
  if (!PointsFit(count)) return OutOfMemory();
  const Bounds b = *bounds;
  const Frame f = FrameOf(b);
  const double k = RandomScale();
  for (int i = 0; i < count; ++i) {
    // Two separate statements fix the order of the draws; inside one expression the compiler could
    // choose it, and a seed would no longer give the same points.
    int r1 = NextRandom(random);
    int r2 = NextRandom(random);
    // The low 12 bits give 0 to 4095, so each axis has at most 4096 distinct positions, both edges
    // included.
    double y = b.miny + (r1 & 0xFFF) * k * f.h;
    double x = b.minx + (r2 & 0xFFF) * k * f.w;
    if (AddPoint(points, nullptr, x, y) != 0) return OutOfMemory();
  }
  return 0;
}
