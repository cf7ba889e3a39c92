// The outline that --shape names: a built-in shape, or a file holding one.
// A file's kind is told by its content: a PNG or JPEG silhouette (dark is
// inside, or as the rule of shapes/image_mask.h reads it), an SVG drawing
// (its filled area, read the same way), or a text outline file (x y
// pairs, one ring of vertices per paragraph; a ring inside another is a
// hole).
#pragma once

#include <string>

#include "shapes/image_mask.h"
#include "shapes/outline.h"

// Reads the outline called name (a built-in shape or a file), in its own
// coordinates (y up); an image's or a drawing's pixels are read by rule. Of
// a silhouette that falls into pieces, only the largest piece (by area, with
// its holes) is kept, and out->pieces_left_out and out->share_left_out say
// what was not. Returns 0, or 1 with *problem set to why it cannot be used
// (a file that cannot be read, holds nothing usable or no inside area), in a
// few words.
int ReadShape(const char* name, Outline* out, std::string* problem,
              const SilhouetteRule& rule = SilhouetteRule{});

// The outline of a text outline file's content. Returns 0, or 1 with
// *problem set.
int ParseTextOutline(const std::string& text, Outline* out, std::string* problem);
