// Outlines traced from a silhouette: the boundary between the inside and
// outside pixels of a mask, by marching squares through the pixel centres,
// then simplified to far fewer vertices.
#pragma once

#include <cstdint>
#include <vector>

#include "shapes/outline.h"

// A mask of width x height pixels, row 0 at the top; nonzero is inside.
struct Mask {
  int width = 0, height = 0;
  std::vector<uint8_t> inside;
};

// The larger side a silhouette is traced at: finer than any maze's cells,
// and it bounds the tracing's work whatever the image's size.
constexpr int kMostTracedPixels = 2048;

// Shrinks a mask whose larger side is over most pixels by a whole factor,
// each new pixel inside when at least half of the pixels of its block are.
// May throw bad_alloc.
void ShrinkMask(Mask* mask, int most);

// The rings around the inside pixels, in pixel units with y up (pixel
// (column, row) has its centre at (column, height - 1 - row)); pixels that
// touch only at a corner are apart. Each ring is simplified so that it
// strays from the traced boundary by at most tolerance. Rings left with
// fewer than three vertices are dropped. Returns 0, or 1 when simplifying
// would take more than kMostSimplifyWork steps (an outline winding through
// millions of pixels). May throw bad_alloc.
int TraceMask(const Mask& mask, double tolerance, Outline* out);

// About a second of simplifying; a clean silhouette of kMostTracedPixels
// takes well under a thousandth of it.
constexpr int64_t kMostSimplifyWork = 400000000;
