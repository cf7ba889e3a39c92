// SVG drawings as silhouettes: rendered by librsvg into a mask, which the
// tracing turns into an outline. A drawing is rendered in a child process
// under limits of memory and time, so that nothing a file holds (filters
// that run for minutes, entities that expand to gigabytes, a renderer that
// panics) can take the program down or stall it, and the library's warnings
// never reach the terminal; the mask comes back through a pipe. The web
// page's build has no librsvg; its version says so.
#pragma once

#include <string>

#include "shapes/image_mask.h"
#include "shapes/trace.h"

// The larger side of an SVG drawing's mask, in pixels.
constexpr int kSvgPixels = 2048;

// The renderer's limits: seconds of processor time and of waiting, and
// memory beyond what the program held when it began. A drawing meant as a
// silhouette renders in a small fraction of them.
constexpr int kSvgCpuSeconds = 3;
constexpr int kSvgWallSeconds = 6;
constexpr double kSvgMemoryBytes = 1024.0 * 1024 * 1024;

// Renders the SVG document data so that its larger side is kSvgPixels wide
// and marks the pixels as images are marked, by rule.
// Nothing outside data is read: the drawing has no folder of its own, so
// the files it names (images, other drawings, XInclude) are not loaded.
// Returns 0, or 1 with *problem set (one line, also when the renderer
// exceeded its limits or crashed). May throw bad_alloc.
int RasteriseSvg(const std::string& data, const SilhouetteRule& rule, Mask* mask,
                 std::string* problem);
