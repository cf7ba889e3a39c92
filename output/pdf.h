// The PDF writer: a PDF 1.4 file of one page of the layout's size, the
// drawing as vector content in one zlib-compressed stream, and an Info
// dictionary naming the program and the recipe. Nothing in it depends on
// the time or on chance, so the same drawing gives the same bytes.
#pragma once

#include <string>

#include "output/drawing.h"
#include "output/page.h"
#include "output/sink.h"

// Writes d on the page of layout to sink, with the solution shading when
// withSolution. Returns 0, or 1 when memory is exhausted, compression fails
// or a write fails.
// REQUIRES: PageProblem(layout, Format::kPdf, ...) is empty.
int WritePdf(const Drawing& d, const PageLayout& layout, const std::string& recipe,
             bool withSolution, Sink* sink);
