// The PostScript writer: the maze as a self-contained one-page program that
// names every used vertex once and draws by vertex index.
#pragma once

#include <string>

#include "output/drawing.h"
#include "output/number_format.h"
#include "output/page.h"
#include "output/sink.h"

// The most elements a PostScript array may hold: vertex arrays longer than
// this are written as arrays of chunks of at most this many numbers.
constexpr size_t kPostScriptArrayLimit = 65535;

// Writes d to sink: header, vertex arrays, the solution shading when
// with_solution, the walls, the red end cells and "showpage". An unsized
// layout draws at the drawing's own coordinates on the reader's paper; a
// sized one adds the bounding box, the page size and the transform. Returns
// 0, or 1 when memory is exhausted or a write fails.
int WritePostScript(const Drawing& d, const PageLayout& layout, bool with_solution, Sink* sink);

// The same page without its first line and bounding box, the part that a
// document of several pages holds for each: from the procedures to
// "showpage". A caption, when d has one, is drawn last. Returns as
// WritePostScript.
int WritePostScriptPage(const Drawing& d, const PageLayout& layout, bool with_solution, Sink* sink);

// Empty when every number of the page of d on layout can be written so
// that a reader, which holds reals in single precision, takes it within
// 0.01 drawing units (far coordinates written relative to the drawing's
// corner); else the reason, one phrase without a newline.
std::string PostScriptProblem(const Drawing& d, const PageLayout& layout);

// Appends the width and height of the page, rounded up, as a bounding box
// gives them.
void AppendBoundingBox(const PageLayout& layout, std::string* out);
