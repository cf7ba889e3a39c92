// Fuzzes the reading of --shape files on arbitrary bytes: text outlines,
// PNG and JPEG silhouettes and SVG drawings, told apart by their content.
// A file is either refused with a reason of one line, or gives at most
// 10,000 rings of three finite vertices or more, none repeated in a row,
// with some area inside, which fit into the rectangle and answer the inside
// test from an index of at most 16 entries per edge; an even fill of it
// keeps its points 4 units apart. Either way within the SVG renderer's
// limits (the renderer runs in a child, so its crashes and time-outs are
// refusals here).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/point_list.h"
#include "fuzz/fuzz_support.h"
#include "points/fill.h"
#include "shapes/shape_file.h"
#include "shapes/svg_shape.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KeepReportStream();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char kTarget[] = "shape_file_fuzz";
  std::string path = std::string(ScratchDir()) + "/shape";
  WriteBytes(path, data, size);
  Outline outline;
  std::string problem;
  auto started = std::chrono::steady_clock::now();
  int failed = ReadShape(path.c_str(), &outline, &problem);
  // The renderer's wall-time limit, and a second for the rest.
  if (std::chrono::steady_clock::now() - started > std::chrono::seconds(kSvgWallSeconds + 1))
    FuzzFail(kTarget, "a shape file read for longer than the renderer's limit");
  if (failed != 0) {
    if (problem.empty() || problem.find('\n') != std::string::npos)
      FuzzFail(kTarget, "a refusal without a reason of one line");
    return 0;
  }
  if (outline.rings.empty()) FuzzFail(kTarget, "an outline without rings");
  if (outline.rings.size() > 10000) FuzzFail(kTarget, "more than 10,000 rings");
  size_t edges = 0;
  for (const auto& ring : outline.rings) {
    if (ring.size() < 3) FuzzFail(kTarget, "a ring of fewer than 3 vertices");
    for (size_t i = 0; i < ring.size(); ++i) {
      const OutlinePoint& p = ring[i];
      const OutlinePoint& next = ring[(i + 1) % ring.size()];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) FuzzFail(kTarget, "a vertex not finite");
      if (p.x == next.x && p.y == next.y) FuzzFail(kTarget, "a vertex repeated in a row");
    }
    edges += ring.size();
  }
  if (!(OutlineArea(outline) > 0)) FuzzFail(kTarget, "an outline with no area");
  Bounds rect = kDefaultBounds;
  ShapeArea area;
  area.outline = FitOutline(outline, rect);
  IndexOutline(area.outline, &area.index);
  if (area.index.edges.size() > 16 * edges)
    FuzzFail(kTarget, "an index of over 16 entries per edge");
  for (int i = 0; i <= 8; ++i) InsideOutline(area.index, 72 + i * 58.5, 72 + i * 81);
  Random random;
  SeedRandom(&random, 1);
  Point* points = nullptr;
  FillGrid(&points, &rect, 200, &area.outline, &area.index, &random);
  for (Point* p = points; p != nullptr; p = p->next)
    for (Point* q = p->next; q != nullptr; q = q->next)
      if (std::hypot(p->x - q->x, p->y - q->y) < kMinFillSpacing * (1 - 1e-9))
        FuzzFail(kTarget, "two fill points closer than 4 units");
  FreePoints(&points);
  return 0;
}
