// Fuzzes the reading of --shape files on arbitrary bytes: text outlines,
// PNG and JPEG silhouettes and SVG drawings, told apart by their content.
// A file is either refused with a reason of one line, or gives rings of
// three finite vertices or more with some area inside, which fit into the
// rectangle and answer the inside test; an even fill of it keeps its
// points 4 units apart.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/point_list.h"
#include "fuzz/fuzz_support.h"
#include "points/fill.h"
#include "shapes/shape_file.h"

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
  if (ReadShape(path.c_str(), &outline, &problem) != 0) {
    if (problem.empty() || problem.find('\n') != std::string::npos)
      FuzzFail(kTarget, "a refusal without a reason of one line");
    return 0;
  }
  if (outline.rings.empty()) FuzzFail(kTarget, "an outline without rings");
  for (const auto& ring : outline.rings) {
    if (ring.size() < 3) FuzzFail(kTarget, "a ring of fewer than 3 vertices");
    for (const OutlinePoint& p : ring)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) FuzzFail(kTarget, "a vertex not finite");
  }
  if (!(OutlineArea(outline) > 0)) FuzzFail(kTarget, "an outline with no area");
  Bounds rect = kDefaultBounds;
  ShapeArea area;
  area.outline = FitOutline(outline, rect);
  IndexOutline(area.outline, &area.index);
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
