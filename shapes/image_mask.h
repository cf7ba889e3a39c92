// Which pixels of a silhouette are inside. By default the dark ones (below
// half of full luminance) that are opaque (at least half), so that a drawing
// in black on white or on transparency gives its drawn area; --threshold
// moves the luminance that divides dark from light, and --invert takes the
// light and transparent pixels instead. An image in which the default finds
// no inside (a yellow star on white, a white logo on transparency, a
// mid-grey subject) is read by its contrast with its background, the colour
// of its border, so that the common drawings need no option.
#pragma once

#include "shapes/trace.h"

struct SilhouetteRule {
  double threshold = 0.5;  // a share of full luminance, 0 to 1: darker is inside
  bool invert = false;     // inside is what is light or transparent
  bool chosen = false;     // threshold or invert given: no reading by contrast
};

// Marks mask->inside for the width x height pixels of rgba (four bytes a
// pixel, the colour not premultiplied by alpha, row 0 at the top) by rule.
// REQUIRES: width, height > 0. May throw bad_alloc.
void MaskPixels(const unsigned char* rgba, int width, int height, const SilhouetteRule& rule,
                Mask* mask);
