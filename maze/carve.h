// Passage carving: a random spanning tree of the triangles' edge adjacency,
// drawn from the run's random generator in a fixed sequence so that a seed
// and a mesh always give the same passages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/random.h"
#include "core/records.h"

// REQUIRES: n >= 3 triangles in in-order with neighbours linked;
// neighbors[3 * i + k] is the index in the array of array[i]->neighbor[k],
// or -1 for none; open has n entries, all zero.
// Opens passages, drawing from random, until every triangle is connected to
// every other: the FLAG_OPEN bits of array[i] go to open[i], on both sides of
// each passage.
// Returns 0 and sets *root to the union-find root that every triangle ends
// in, leaving the records to the caller; or 1 on failure: a triangle with no
// neighbour at all ("Detached triangle ..."), found while carving, after
// which the passages opened so far are set in the records' flags and each
// serial holds its triangle's root; or, before anything is opened, a mesh
// that falls apart into separate groups or memory exhausted.
int CarvePassages(Triangle** array, size_t n, const int32_t* neighbors, uint8_t* open,
                  int32_t* root, Random* random);

// Checks, before another carving begins, that the mesh has a spanning tree:
// returns 0, or 1 after "Detached triangle ..." for the first cell with no
// neighbour or "Maze cells fall into N separate groups", or when memory is
// exhausted.
int CheckSpannable(Triangle** array, size_t n, const int32_t* neighbors);
