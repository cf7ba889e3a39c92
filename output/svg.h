// The SVG writer: a standalone SVG 1.1 page sized in points, the cells as
// filled paths, the walls as stroked polylines, all in relative path data.
#pragma once

#include <string>

#include "output/drawing.h"
#include "output/page.h"
#include "output/sink.h"

// Writes d on the page of layout to sink, with the solution shading when
// withSolution; the <desc> names kCreator and recipe. Returns 0, or 1 when
// memory is exhausted or a write fails.
// REQUIRES: PageProblem(layout, Format::kSvg, ...) is empty.
int WriteSvg(const Drawing& d, const PageLayout& layout, const std::string& recipe,
             bool withSolution, Sink* sink);
