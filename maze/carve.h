// Passage carving: a random spanning tree of the triangles' edge adjacency,
// drawn from the program's random source in a fixed sequence so that a seed
// and a mesh always give the same passages.
#pragma once

#include <cstddef>

#include "core/records.h"

// REQUIRES: n >= 3 triangles in in-order with neighbours linked.
// Opens passages (FLAG_OPEN bits, set on both sides) until every triangle is
// connected to every other. Returns 0, or 1 on failure: a triangle with no
// neighbour at all ("Detached triangle ..."), a mesh that falls apart into
// separate groups, or memory exhausted. Passages opened so far stay set.
int CarvePassages(Triangle** array, size_t n);
