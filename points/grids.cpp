#include "points/grids.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/memory_limit.h"
#include "core/messages.h"
#include "core/point_list.h"
#include "core/random.h"
#include "points/exact_trig.h"

namespace {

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

void WidenBounds(Bounds* b, double x, double y) {
  if (x < b->minx) b->minx = x;
  if (x > b->maxx) b->maxx = x;
  if (y < b->miny) b->miny = y;
  if (y > b->maxy) b->maxy = y;
}

int UniformGrid(Point** points, Bounds* bounds, int c, int r) {
  if (c < 3 || r < 3) return OutOfRange();
  if (!PointsFit((c + 1.0) * (r + 1.0))) return OutOfMemory();
  const Bounds b = *bounds;
  const Frame f = FrameOf(b);
  for (long long i = 0; i <= c; ++i) {
    double x = b.minx + (static_cast<double>(i) / c) * f.w;
    for (long long j = 0; j <= r; ++j) {
      double y = b.miny + (static_cast<double>(j) / r) * f.h;
      if (AddPoint(points, nullptr, x, y) != 0) return OutOfMemory();
    }
  }
  return 0;
}

int TriangleGrid(Point** points, Bounds* bounds, int c, int r) {
  if (c < 3 || r < 3) return OutOfRange();
  if (!PointsFit((c + 1.0) * (r + 1.0))) return OutOfMemory();
  const Bounds b = *bounds;
  const Frame f = FrameOf(b);
  double offset = f.h / (2.0 * r);
  for (long long i = 0; i <= c; ++i) {
    double x = b.minx + (static_cast<double>(i) / c) * f.w;
    if (i % 2 == 1) {
      for (long long j = 0; j <= r; ++j) {
        double y = b.miny + (static_cast<double>(j) / r) * f.h;
        if (AddPoint(points, nullptr, x, y) != 0) return OutOfMemory();
      }
    } else {
      // Even columns sit half a row higher and have one point fewer.
      for (int j = 0; j < r; ++j) {
        double y = b.miny + (static_cast<double>(j) / r) * f.h + offset;
        if (AddPoint(points, nullptr, x, y) != 0) return OutOfMemory();
      }
    }
  }
  return 0;
}

int BlobGrid(Point** points, Bounds* bounds, int c, int r) {
  if (c < 3 || r < 3) return OutOfRange();
  if (!PointsFit((c + 1.0) * (r + 1.0))) return OutOfMemory();
  // The grid is laid over the rectangle as it was at entry; the live one
  // grows as points land outside it.
  const Bounds b = *bounds;
  const Frame f = FrameOf(b);
  const double size = f.h < f.w ? f.h : f.w;
  for (long long i = 0; i <= c; ++i) {
    double dx = (static_cast<double>(i) / c) * f.w + b.minx - f.cx;
    for (long long j = 0; j <= r; ++j) {
      double dy = (static_cast<double>(j) / r) * f.h + b.miny - f.cy;
      double d2 = dy * dy + dx * dx;
      double x, y;
      if (d2 == 0.0) {
        x = f.cx + dx;
        y = f.cy + dy;
      } else {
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

int CircularGrid(Point** points, Bounds* bounds, int n, int m) {
  if (n < 3 || m < 3) return OutOfRange();
  if (!PointsFit(1.0 * n * m + 1)) return OutOfMemory();
  const Frame f = FrameOf(*bounds);
  double step = TwoPi() / m;
  for (int i = 0; i < n; ++i) {
    double rad = (i + 1) * f.r / n;
    for (int k = 0; k < m; ++k)
      if (AddPolar(points, f, k * step, rad) != 0) return OutOfMemory();
  }
  return AddPoint(points, nullptr, f.cx, f.cy);
}

int SpiralGrid(Point** points, Bounds* bounds, int m, int n) {
  if (m < 3 || n < 3) return OutOfRange();
  if (!PointsFit(1.0 * n * m + 1)) return OutOfMemory();
  const Frame f = FrameOf(*bounds);
  const double two_pi = TwoPi();
  for (int o = 0; o < n; ++o) {
    double rad = (o + 1) * f.r / n;
    double turn = o * two_pi / n;
    for (int i = 0; i < m; ++i)
      if (AddPolar(points, f, i * two_pi / m + turn, rad) != 0) return OutOfMemory();
  }
  return AddPoint(points, nullptr, f.cx, f.cy);
}

int RandomGrid(Point** points, Bounds* bounds, int n, Random* random) {
  if (n < 3) return OutOfRange();
  if (!PointsFit(n)) return OutOfMemory();
  const Bounds b = *bounds;
  const Frame f = FrameOf(b);
  const double k = RandomScale();
  for (int i = 0; i < n; ++i) {
    int r1 = NextRandom(random);
    int r2 = NextRandom(random);
    double y = b.miny + (r1 & 0xFFF) * k * f.h;
    double x = b.minx + (r2 & 0xFFF) * k * f.w;
    if (AddPoint(points, nullptr, x, y) != 0) return OutOfMemory();
  }
  return 0;
}
