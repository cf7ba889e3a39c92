// SVG drawings as silhouettes: rendered by librsvg into a mask, which the
// tracing turns into an outline. The web page's build has no librsvg; its
// version says so.
#pragma once

#include <string>

#include "shapes/trace.h"

// The larger side of an SVG drawing's mask, in pixels.
constexpr int kSvgPixels = 2048;

// Renders the SVG document data so that its larger side is kSvgPixels wide
// and marks the pixels as images are marked (dark and opaque is inside).
// Returns 0, or 1 with *problem set.
int RasteriseSvg(const std::string& data, Mask* mask, std::string* problem);
