#include "triangulation/mesh/irregular_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "triangulation/mesh/exact_orient.h"

namespace {

// A domain as the mesh sets it up: its slack from the extent.
QueryRegion RegionOver(const Bounds& domain) {
  QueryRegion region;
  region.domain = domain;
  region.outer = domain;
  double extent = std::max(domain.maxx - domain.minx, domain.maxy - domain.miny);
  region.slack = std::ldexp(extent, -30);
  return region;
}

struct Verdict {
  bool irregular;
  double minx, miny, maxx, maxy, half_width;
};

// Classifies (v0, v0 + a, v0 + b) with the given disc orientation in index.
Verdict ClassifyOne(IrregularIndex* index, const QueryRegion& region, Point* v0, double ax,
                    double ay, double bx, double by, int sigma) {
  Point v1{1, v0->x + ax, v0->y + ay, nullptr, nullptr};
  Point v2{2, v0->x + bx, v0->y + by, nullptr, nullptr};
  MeshTriangle tri{};
  tri.t.vertex[0] = v0;
  tri.t.vertex[1] = &v1;
  tri.t.vertex[2] = &v2;
  tri.orient = static_cast<int8_t>(OrientSign(v0, &v1, &v2));
  tri.sigma = static_cast<int8_t>(sigma);
  tri.irregular = -1;
  Classify(index, region, &tri, false);
  Verdict v{tri.irregular >= 0, 0, 0, 0, 0, 0};
  if (v.irregular) {
    const IrregularEntry& e = index->entries[static_cast<size_t>(tri.irregular)];
    v = {true, e.minx, e.miny, e.maxx, e.maxy, e.half_width};
    UnfileIrregular(index, static_cast<uint32_t>(tri.irregular));
  }
  return v;
}

// A shape found regular once is taken as regular wherever the triangle's
// first vertex lies in the domain: that must always be the verdict of the
// full test. Shapes from fat to slivers across the threshold, small and as
// wide as the domain, are classified at random places (the domain's corners
// and edges among them), with the shapes remembered and without, and every
// verdict must agree.
TEST(IrregularIndex, RememberedShapesGiveTheFullTestsVerdict) {
  const Bounds domains[] = {{0, 0, 4000, 4000},
                            {1e6, -3e6, 1e6 + 64, -3e6 + 4096},
                            {-0x1p200, -0x1p200, 0x1p200, 0x1p199},
                            {0, 0, 0x1p-1000, 0x1p-1000}};
  std::mt19937_64 random(7);
  int remembered = 0, regular = 0, irregular = 0;
  for (const Bounds& dom : domains) {
    QueryRegion region = RegionOver(dom);
    IrregularIndex with, without;
    InitIrregularIndex(&with, dom, 64);
    InitIrregularIndex(&without, dom, 64);
    with.shapes.first_corner = 1;  // v0 (number 0) lies in the domain
    without.shapes.on = false;
    double w = dom.maxx - dom.minx, h = dom.maxy - dom.miny;
    double unit = std::ldexp(1.0, std::ilogb(std::min(w, h)) - 12);  // keeps sums exact
    std::vector<double> shape_sizes = {4 * unit, 64 * unit, 4096 * unit, w, h};
    std::uniform_real_distribution<double> where(0.0, 1.0);
    for (double size : shape_sizes)
      for (int thin = 0; thin <= 40; ++thin) {
        // a and b nearly parallel: their determinant falls with thin.
        double ax = size, ay = size / 8;
        double bx = size / 2, by = size / 16 + std::ldexp(size, -thin);
        for (int turn = 0; turn < 8; ++turn) {
          double sx = turn & 1 ? -1 : 1, sy = turn & 2 ? -1 : 1;
          if (turn == 4) {  // the same shapes, steep
            std::swap(ax, ay);
            std::swap(bx, by);
          }
          for (int place = 0; place < 24; ++place) {
            double fx = place < 4 ? (place & 1) : where(random);
            double fy = place < 4 ? (place >> 1) : where(random);
            if (place == 4) fx = 0.5, fy = 0;
            Point v0{0, dom.minx + std::floor(fx * w / unit) * unit,
                     dom.miny + std::floor(fy * h / unit) * unit, nullptr, nullptr};
            if (v0.x > dom.maxx) v0.x = dom.maxx;
            if (v0.y > dom.maxy) v0.y = dom.maxy;
            for (int sigma : {1, -1}) {
              uint64_t found = with.shapes.found;
              Verdict a =
                  ClassifyOne(&with, region, &v0, sx * ax, sy * ay, sx * bx, sy * by, sigma);
              Verdict b =
                  ClassifyOne(&without, region, &v0, sx * ax, sy * ay, sx * bx, sy * by, sigma);
              remembered += with.shapes.found > found;
              ASSERT_EQ(a.irregular, b.irregular)
                  << "domain " << dom.minx << " .. " << dom.maxx << ", size " << size << ", thin "
                  << thin << ", at (" << v0.x << ", " << v0.y << ")";
              if (a.irregular) {
                EXPECT_EQ(a.minx, b.minx);
                EXPECT_EQ(a.maxy, b.maxy);
                EXPECT_EQ(a.half_width, b.half_width);
              }
              (a.irregular ? irregular : regular) += 1;
            }
          }
        }
      }
  }
  // The cases reach both verdicts, and the remembered shapes decide many.
  EXPECT_GT(remembered, 1000);
  EXPECT_GT(regular, remembered);
  EXPECT_GT(irregular, 1000);
}

}  // namespace
