// The carving styles, the carvings other than the sweeps of carve.h, and
// braiding: each works on the compact arrays of maze construction (neighbour
// indices, open bits per cell) and draws only from the run's random
// generator, in a fixed sequence, so that a seed and a mesh always give the
// same passages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/random.h"
#include "core/records.h"

// How the passages are carved. Every style makes a perfect maze (one route
// between any two cells) from the run's random generator alone, so a seed
// reproduces it:
enum class CarveStyle {
  kSweep,      // sweeps of random joins between components (the classic carving, carve.h)
  kBacktrack,  // depth-first growth: long winding corridors, few branches
  kPrim,       // growth from a random frontier cell: many short dead ends
  kWilson,     // loop-erased random walks: a uniformly random spanning tree
};

// REQUIRES: as CarvePassages; style is not kSweep.
// Grows a spanning tree of the cells in style, setting the open bits of both
// sides of every passage in open. Returns 0 and sets *root to the cell the
// growth began from; or 1, opening nothing, after "Detached triangle ..." or
// "Maze cells fall into N separate groups" (the mesh has no spanning tree),
// after a message when kWilson's walks would take too long (a long, thin
// strip of cells), or when memory is exhausted.
int CarveGrown(Triangle** array, size_t n, const int32_t* neighbors, uint8_t* open,
               CarveStyle style, int32_t* root, Random* random);

// Opens, in open, one more wall of each of a share fraction (0 to 1) of the
// dead-end cells, rounded to the nearest whole number, so that they are dead
// ends no more: the dead ends are taken in a random order, and each opens
// towards a neighbour that is a dead end too where there is one (which
// removes two at once), except when only one more is to go. A dead end whose
// other edges are all on the boundary stays one. Returns 0, or 1 when memory
// is exhausted, before anything is opened or drawn.
int Braid(size_t n, const int32_t* neighbors, uint8_t* open, double fraction, Random* random);

// The number of passages of cell i.
int PassageCount(size_t i, const int32_t* neighbors, const uint8_t* open);
