#include "app/sizes.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "output/page.h"
#include "points/fill.h"
#include "shapes/outline.h"

namespace {

// A fill's points are kept this far apart, at the least, in a rectangle
// chosen for them: twice the least distance of a fill, well clear of the
// edges the triangulation refuses.
constexpr double kRoomySpacing = 2 * kMinFillSpacing;

// A cell's area over the square of its median edge, as the even fill makes
// them: 0.43 (nearly equilateral) for a hundred thousand cells, 0.50 for
// some hundreds, whose cells along the outline are larger.
constexpr double kCellAreaPerEdge2 = 0.45;

int Refused(OptionProblem* problem, const char* option, const char* value, const std::string& why) {
  problem->option = option;
  problem->value = value != nullptr ? value : "";
  problem->reason = OptionProblem::kConflict;
  problem->line = why;
  return 1;
}

// The source's option as the user names it.
std::string SourceName(const PointSource& s) {
  return s.letter == 'f' ? std::string("--fill") : std::string("-") + s.letter;
}

// The room for the drawing on the paper, width over height.
double PaperAspect(const PageOptions& page) {
  double bottom = std::fmax(page.margin, page.caption_room);
  return (page.paper_width - 2 * page.margin) / (page.paper_height - page.margin - bottom);
}

// The proportions of the rectangle chosen for a fill (above), width over
// height: a shape's own, unless it is stretched to the rectangle's (the
// ellipse).
double ChosenAspect(const CommandLine& line) {
  const Bounds& d = kDefaultBounds;
  if (line.outline != nullptr && line.outline->keep_aspect) {
    Bounds box = OutlineBox(*line.outline);
    double w = box.maxx - box.minx, h = box.maxy - box.miny;
    if (w > 0 && h > 0) return w / h;
  }
  if (line.page.paper) return PaperAspect(line.page);
  return (d.maxx - d.minx) / (d.maxy - d.miny);
}

// The outline as the run will fit it: into the rectangle given, or into
// one in the proportions chosen.
Outline FittedShape(const CommandLine& line) {
  if (line.range_given) return FitOutline(*line.outline, line.bounds);
  return FitOutline(*line.outline, Bounds{0, 0, ChosenAspect(line), 1});
}

// The cells of size on paper: the area the shape (or the rectangle) covers
// on the page, over a cell's.
double CellsOnPaper(const CommandLine& line) {
  double area, scale;
  if (line.outline != nullptr) {
    Outline shape = FittedShape(line);
    scale = LayOutPage(line.page, OutlineBox(shape)).scale;
    area = OutlineArea(shape);
  } else {
    Bounds box = line.range_given ? line.bounds : Bounds{0, 0, PaperAspect(line.page), 1};
    scale = LayOutPage(line.page, box).scale;
    area = (box.maxx - box.minx) * (box.maxy - box.miny);
  }
  return area * scale * scale / (kCellAreaPerEdge2 * line.cell_size * line.cell_size);
}

// The rectangle for a fill of count points (above).
Bounds ChosenRectangle(const CommandLine& line, int count) {
  const Bounds& d = kDefaultBounds;
  double aspect = ChosenAspect(line), share = 1;
  double area = (d.maxx - d.minx) * (d.maxy - d.miny);
  if (line.outline != nullptr) {
    // The shape as fitted to a rectangle of unit area.
    Outline shape =
        FitOutline(*line.outline, Bounds{0, 0, std::sqrt(aspect), 1 / std::sqrt(aspect)});
    double inside = OutlineArea(shape);
    if (inside > 0) share = inside;
    // Twice its area over the length of its outline, a strip's width: the
    // fill needs the shape at least its least distance across, kept here
    // with the same room as the points.
    double length = OutlineLength(shape);
    double across = length > 0 ? 2 * inside / length : 0;
    if (across > 0) area = std::fmax(area, (kRoomySpacing / across) * (kRoomySpacing / across));
  }
  area = std::fmax(area, FillAreaForSpacing(count, kRoomySpacing) / share);
  return {d.minx, d.miny, d.minx + std::ceil(std::sqrt(area * aspect)),
          d.miny + std::ceil(std::sqrt(area / aspect))};
}

}  // namespace

int SizeByCells(CommandLine* line, OptionProblem* problem) {
  const char* text = line->cells_text;
  if (line->cell_size > 0 && !line->page.paper)
    return Refused(problem, "--cell-size", text,
                   "Option --cell-size sizes the cells on paper: give --page too\n");
  if (line->cell_size > 0 && line->cells > 0)
    return Refused(problem, "--cell-size", text,
                   "Options --cells and --cell-size both set the number of cells; give one\n");
  const char* option = line->cell_size > 0 ? "--cell-size" : "--cells";
  if ((line->cells > 0 || line->cell_size > 0) && !line->sources.empty())
    return Refused(problem, option, text,
                   std::string("Option ") + option + " makes its own points; it can not be used " +
                       "with " + SourceName(line->sources.front()) + "\n");
  const Bounds& b = line->bounds;
  if ((line->cells > 0 || line->cell_size > 0) && line->range_given &&
      !std::isfinite((b.maxx - b.minx) * (b.maxy - b.miny)))
    return Refused(problem, option, text,
                   std::string("Option ") + option +
                       " can not fill the rectangle: it is too large (its area overflows)\n");
  double cells;
  if (line->cells > 0) {
    cells = static_cast<double>(line->cells);
  } else if (line->cell_size > 0) {
    cells = CellsOnPaper(*line);
    if (!(cells >= kFewestCells) || !(cells <= kMostCells)) {
      char why[200];
      std::snprintf(why, sizeof why,
                    "Option --cell-size %s makes about %.3g cells on this paper; it takes a size "
                    "that makes %ld to %ld\n",
                    text, cells, kFewestCells, kMostCells);
      return Refused(problem, option, text, why);
    }
  } else if (line->outline != nullptr && line->sources.empty()) {
    cells = kShapeCells;
    text = "800";
  } else {
    return 0;
  }
  int count = FillCountForCells(cells);
  if (!line->range_given) line->bounds = ChosenRectangle(*line, count);
  line->sources.push_back({'f', text, nullptr, count});
  return 0;
}
