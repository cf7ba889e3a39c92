// The pieces of an outline: each ring that encloses inside area (an outer
// ring, inside an even number of others) with the holes directly within it.
// A silhouette's specks and patches apart from its subject are pieces a maze
// can not join, so only the largest is kept, and the outline is fitted by
// what stays.
#pragma once

#include <cstddef>

#include "shapes/outline.h"

// Keeps the rings of the largest piece of *outline by area (the first of
// equals), in their order; *left_out receives the number of the other
// pieces and *share their share of the whole inside area (0 to 1). An
// outline of one piece is left exactly as it is. REQUIRES: rings that do not
// cross. May throw bad_alloc, leaving *outline as it was.
void KeepLargestPiece(Outline* outline, size_t* left_out, double* share);
