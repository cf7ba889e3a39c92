// The PNG writer: the page rasterised by cairo at a given resolution,
// antialiased, on white. The only part of the output that needs cairo; it
// is a library of its own so that builds without cairo leave it out.
#pragma once

#include "output/drawing.h"
#include "output/page.h"
#include "output/sink.h"

// Renders d on the page of layout at dpi dots per inch and writes the PNG
// to sink, with the solution shading when with_solution. Returns 0, or 1
// when the image cannot be made (memory) or a write fails.
// REQUIRES: PageProblem(layout, Format::kPng, dpi) is empty.
int WritePng(const Drawing& d, const PageLayout& layout, double dpi, bool with_solution,
             Sink* sink);

// Whether this build renders PNG (the WebAssembly one has no cairo).
bool PngWriterBuilt();
