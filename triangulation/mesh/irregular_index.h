// The index of irregular triangles: every triangle whose InsideTriangle
// region may reach beyond a hair around it (slivers, where rounding
// decides), or that lies folded over its neighbours, filed by a region that
// holds all that. Point location (locate.h) finds every regular candidate by
// walking and every irregular one here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "triangulation/mesh/grid.h"
#include "triangulation/mesh/mesh_arena.h"

// An irregular triangle. Every point where InsideTriangle can hold, and
// every point within the slack of the triangle, lies in the box and within
// half_width of the line through origin along direction.
struct IrregularEntry {
  Triangle* triangle;
  double minx, miny, maxx, maxy;
  double ox, oy, dx, dy;  // origin and direction of the line
  double half_width;
  int filed;  // 0: no query point can reach it, 1: in the cells, 2: wide
  uint32_t next_free;
  uint32_t seeded;  // the search round whose lookup found it
};

// Shapes (the differences v1 - v0 and v2 - v0, by their bits) known to be
// regular wherever v0 lies in the domain, for positive triangles of a
// simple disc. Grids make the same few shapes over and over.
struct RegularShapes {
  static constexpr int kMostBits = 11;  // at most 2048 slots (64 KiB)
  // A slot not yet filled holds a NaN's bits, which no difference of two
  // vertices' coordinates (finite) has.
  static constexpr uint64_t kEmpty = 0x7FF8000000000001u;
  struct Slot {
    uint64_t bits[4];
  };
  std::vector<Slot> slots;  // 2^bits of them
  int bits = 0;
  bool on = false;           // set by InitIrregularIndex; off again once shapes seldom repeat
  int32_t first_corner = 0;  // the outer rectangle's corners' numbers start here
  uint64_t asked = 0, found = 0;
};

struct IrregularIndex {
  RegularShapes shapes;
  std::vector<IrregularEntry> entries;  // by slot
  uint32_t free = UINT32_MAX;           // the first free slot
  size_t live = 0;
  Grid cells;
  std::vector<std::vector<uint32_t>> cell_lists;  // slots by cell
  std::vector<uint32_t> wide;                     // slots with large regions
  uint64_t made = 0, peak = 0, wide_peak = 0;     // for benchmarks
};

// An empty index over domain, with about `cells` cells. May throw bad_alloc.
void InitIrregularIndex(IrregularIndex* index, const Bounds& domain, size_t cells);

// Decides whether tri is regular: positive in the disc's orientation, and
// InsideTriangle(t, p) true only for p within region.slack of it. Files it
// as irregular otherwise, and always once the mesh is folded. May throw
// bad_alloc, leaving the index partly updated.
void Classify(IrregularIndex* index, const QueryRegion& region, MeshTriangle* tri, bool folded);

// Unfiles the entry in slot.
void UnfileIrregular(IrregularIndex* index, uint32_t slot);

// True when p lies in the region the entry describes.
bool InIrregular(const IrregularEntry& e, const Point* p);
