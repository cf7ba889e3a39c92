// The outline that --shape names: a built-in shape, or a file holding one.
// A file's kind is told by its content: a PNG or JPEG silhouette (dark is
// inside), an SVG drawing (its filled area), or a text outline file (x y
// pairs, one ring of vertices per paragraph; a ring inside another is a
// hole).
#pragma once

#include <string>

#include "shapes/outline.h"

// Reads the outline called name (a built-in shape or a file), in its own
// coordinates (y up). Returns 0, or 1 with *problem set to why it cannot be used (a file that cannot be
// read, holds nothing usable or no inside area), in a few words.
int ReadShape(const char* name, Outline* out, std::string* problem);

// The outline of a text outline file's content. Returns 0, or 1 with
// *problem set.
int ParseTextOutline(const std::string& text, Outline* out, std::string* problem);
