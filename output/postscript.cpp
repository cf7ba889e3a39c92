#include "output/postscript.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "output/caption.h"
#include "output/number_format.h"
#include "output/text_parts.h"

namespace {

const char kFirstLine[] = "%!PS-Adobe-2.0\n";
const char kGoalColour[] = "0 0.6 0 setrgbcolor\n";  // the green goal, told from the start
const char kLookup[] = "/i\n{\n\tdup x exch get\n\texch y exch get\n} def\n";
const char kProcedures[] =
    "/e\n{\n\tnewpath\n\ti moveto\n\ti lineto\n\tstroke\n} def\n"
    "/t\n{\n\tnewpath\n\ti moveto\n\ti lineto\n\ti lineto\n\tclosepath fill\n} def\n";
// With the vertices in chunks, i finds the chunk first: x[k / 65535][k mod 65535].
const char kChunkedLookup[] =
    "/i\n{\n\tdup 65535 idiv exch 65535 mod\n"
    "\t2 copy x 3 -1 roll get exch get\n"
    "\t3 1 roll y 3 -1 roll get exch get\n} def\n";

// Room for the text of any vertex index.
constexpr size_t kIndexRoom = 11;

// How near every number must come to its value as a reader takes it, from
// its text and then in single precision, as PostScript readers hold reals:
// 0.01 drawing units, or a hundred-thousandth of the drawing's larger side
// on larger drawings. Six digits always come that near for coordinates
// within the drawing's size of the origin.
constexpr double kReach = 0.01;
constexpr double kRelativeReach = 1e-5;

double ReachFor(double side) { return std::fmax(kReach, side * kRelativeReach); }

// Whether a reader takes text for x within reach.
bool ReadsWithin(const char* text, double x, double reach) {
  double read = std::strtod(text, nullptr);
  float held = static_cast<float>(read);
  return std::fabs(read - x) <= reach && std::isfinite(held) &&
         std::fabs(static_cast<double>(held) - x) <= reach;
}

// Whether x written as "%g" is taken within reach. Below 10000 in size it
// always is (two decimals, and single precision to 0.001), which spares
// nearly every page the test of each number.
bool PercentGWithin(double x, double reach) {
  if (reach >= kReach && std::fabs(x) < 10000) return true;
  std::string text;
  AppendNumber(&text, x);
  return ReadsWithin(text.c_str(), x, reach);
}

// x in the fewest decimals that a reader takes within reach (at most 17).
void AppendNear(std::string* out, double x, double reach) {
  char text[400];
  for (int decimals = 0; decimals <= 17; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    if (ReadsWithin(text, x, reach)) break;
  }
  *out += std::strcmp(text, "-0") == 0 ? "0" : text;
}

// Where a page's numbers are written from. A page whose numbers all read
// back within reach is written as it always was. Otherwise (far
// coordinates, which "%g" cuts to six digits and single precision cannot
// hold) the vertices are written relative to the lower-left corner of the
// drawing's rectangle, which one translate puts back, and every number in
// the digits it needs.
struct Placement {
  bool relative = false;
  double ox = 0, oy = 0;       // the origin of the vertices, in drawing units
  double reach = kReach;       // for numbers in drawing units
  double page_reach = kReach;  // for numbers in page units (points)
};

Placement PlacementOf(const Drawing& d, const PageLayout& layout) {
  Placement place;
  place.reach = ReachFor(std::fmax(d.box.maxx - d.box.minx, d.box.maxy - d.box.miny));
  place.page_reach = ReachFor(std::fmax(layout.width, layout.height));
  bool as_is = true;
  for (const std::vector<double>* values : {&d.x, &d.y})
    for (double v : *values)
      if (!PercentGWithin(v, place.reach)) as_is = false;
  // The translation of a sized page moves the whole drawing on the page.
  if (layout.sized && as_is)
    as_is =
        PercentGWithin(layout.dx, place.page_reach) && PercentGWithin(layout.dy, place.page_reach);
  if (as_is) return place;
  place.relative = true;
  place.ox = d.box.minx;
  place.oy = d.box.miny;
  return place;
}

// The numbers of an array, one per line. Past the limit the array is built
// and stored a chunk at a time, so that no array and no run of the operand
// stack is longer than the limit: each chunk's first number is preceded by
// the end of the chunk before it and its own beginning.
void WriteArray(const char* name, const std::vector<double>& values, const Placement& place,
                double origin, TextParts* parts, Sink* s) {
  size_t n = values.size();
  bool chunked = n > kPostScriptArrayLimit;
  s->buffer += "/";
  s->buffer += name;
  if (chunked) {
    s->buffer += " ";
    AppendInt(&s->buffer,
              static_cast<int64_t>((n + kPostScriptArrayLimit - 1) / kPostScriptArrayLimit));
    s->buffer += " array def\n";
  } else {
    s->buffer += " [\n";
  }
  AppendItems(s, n, parts, [&](size_t begin, size_t end, std::string* out, NumberCache* cache) {
    for (size_t k = begin; k < end; ++k) {
      if (chunked && k % kPostScriptArrayLimit == 0) {
        if (k > 0) *out += "] put\n";
        *out += name;
        *out += ' ';
        AppendInt(out, static_cast<int64_t>(k / kPostScriptArrayLimit));
        *out += " [\n";
      }
      if (place.relative) {
        AppendNear(out, values[k] - origin, place.reach);
        *out += '\n';
        continue;
      }
      char line[kNumberRoom + 1];
      char* end_of_line = WriteNumber(line, values[k], cache);
      *end_of_line++ = '\n';
      out->append(line, end_of_line);
    }
  });
  s->buffer += chunked ? "] put\n" : "] def\n";
}

// Cells drawn with the procedure t, three vertex indices each.
void WriteCells(const std::vector<int32_t>& cells, TextParts* parts, Sink* s) {
  AppendItems(s, cells.size() / 3, parts,
              [&](size_t begin, size_t end, std::string* out, NumberCache*) {
                for (size_t i = begin; i < end; ++i) {
                  char line[3 * kIndexRoom + 5];
                  char* at = line;
                  for (int k = 0; k < 3; ++k) {
                    at = std::to_chars(at, at + kIndexRoom, cells[3 * i + k]).ptr;
                    *at++ = ' ';
                  }
                  *at++ = 't';
                  *at++ = '\n';
                  out->append(line, at);
                }
              });
}

// The page size and transform of a sized page. setpagedevice resets the
// graphics state, so it comes before everything else is set.
void WritePageSetup(const PageLayout& layout, const Bounds& box, const Placement& place, Sink* s) {
  std::string& b = s->buffer;
  auto pair = [&b, &place](double u, double v, double reach, const char* then) {
    if (place.relative) {
      AppendNear(&b, u, reach);
      b += ' ';
      AppendNear(&b, v, reach);
    } else {
      AppendNumber(&b, u);
      b += ' ';
      AppendNumber(&b, v);
    }
    b += then;
  };
  // The page's size within a hundredth of a point whatever its size: "%g"
  // where it is that near, as it always was written, else more digits.
  b += "<< /PageSize [";
  const double sides[] = {layout.width, layout.height};
  for (int k = 0; k < 2; ++k) {
    if (!place.relative && PercentGWithin(sides[k], kReach))
      AppendNumber(&b, sides[k]);
    else
      AppendNear(&b, sides[k], kReach);
    b += k == 0 ? " " : "] >> setpagedevice\n";
  }
  // The vertices' origin moves to the page with the drawing.
  pair(layout.dx + place.ox * layout.scale, layout.dy + place.oy * layout.scale, place.page_reach,
       " translate ");
  // Off by e, the scale moves a vertex r drawing units from the origin by
  // r * e points.
  double side = std::fmax(1, std::fmax(box.maxx - box.minx, box.maxy - box.miny));
  pair(layout.scale, layout.scale, place.reach / side, " scale\n");
}

// The caption in drawing units, under the transform of a sized page.
// A point of the page (x, y) in drawing units, as the vertices are written:
// relative to the placement's origin when they are.
void AppendPagePoint(std::string* b, const PageLayout& layout, const Placement& place, double x,
                     double y) {
  double dx = (x - layout.dx) / layout.scale, dy = (y - layout.dy) / layout.scale;
  if (place.relative) {
    AppendNear(b, dx - place.ox, place.reach);
    *b += ' ';
    AppendNear(b, dy - place.oy, place.reach);
  } else {
    AppendNumber(b, dx);
    *b += ' ';
    AppendNumber(b, dy);
  }
}

void WriteCaption(const Drawing& d, const PageLayout& layout, const Placement& place, Sink* s) {
  std::string& b = s->buffer;
  CaptionPlace at = PlaceCaption(layout, d.box, d.caption);
  b += "\n% Caption\n0 setgray /Helvetica findfont ";
  AppendNumber(&b, at.size / layout.scale);
  b += " scalefont setfont\n";
  AppendPagePoint(&b, layout, place, at.x, at.y);
  b += " moveto " + CaptionLiteral(d.caption, 0264) +
       " dup stringwidth pop 2 div neg 0 rmoveto show\n";
  for (const EndLabel& label : d.labels) {
    CaptionPlace word = PlaceLabel(layout, label);
    if (&label == &d.labels[0]) {
      b += "/Helvetica findfont ";
      AppendNumber(&b, word.size / layout.scale);
      b += " scalefont setfont\n";
    }
    AppendPagePoint(&b, layout, place, word.x, word.y);
    b += " moveto " + CaptionLiteral(label.text, 0264) + " show\n";
  }
}

// The page from its procedures to "showpage", in sink's buffer (flushed as
// it grows). Throws std::bad_alloc when memory runs out.
void WritePageBody(const Drawing& d, const PageLayout& layout, bool with_solution, Sink* sink) {
  const Placement place = PlacementOf(d, layout);
  sink->buffer += "% Header / functions\n";
  if (layout.sized) WritePageSetup(layout, d.box, place, sink);
  sink->buffer += "1 setlinecap 1 setlinejoin ";
  if (layout.line_width_given)
    AppendNumber(&sink->buffer, layout.line_width / layout.scale);
  else
    sink->buffer += '1';
  sink->buffer += " setlinewidth\n";
  sink->buffer += d.x.size() > kPostScriptArrayLimit ? kChunkedLookup : kLookup;
  sink->buffer += kProcedures;
  if (place.relative && !layout.sized) {
    AppendNear(&sink->buffer, place.ox, place.reach);
    sink->buffer += ' ';
    AppendNear(&sink->buffer, place.oy, place.reach);
    sink->buffer += " translate\n";
  }

  sink->buffer += "\n% Vertices\n";
  TextParts parts;
  WriteArray("x", d.x, place, place.ox, &parts, sink);
  WriteArray("y", d.y, place, place.oy, &parts, sink);

  if (with_solution) {
    sink->buffer += "\n% Solution\n0.65 0.85 1 setrgbcolor\n";
    WriteCells(d.solution, &parts, sink);
  }

  sink->buffer += "\n% Maze\n0 setgray\n";
  const std::vector<int32_t>& walls = d.walls;
  AppendItems(sink, walls.size() / 2, &parts,
              [&](size_t begin, size_t end, std::string* out, NumberCache*) {
                for (size_t i = begin; i < end; ++i) {
                  char line[2 * kIndexRoom + 4];
                  char* at = std::to_chars(line, line + kIndexRoom, walls[2 * i]).ptr;
                  *at++ = ' ';
                  at = std::to_chars(at, at + kIndexRoom, walls[2 * i + 1]).ptr;
                  *at++ = ' ';
                  *at++ = 'e';
                  *at++ = '\n';
                  out->append(line, at);
                }
              });

  sink->buffer += "\n% Goal\n1 0 0 setrgbcolor\n";
  WriteCells(d.ends, &parts, sink);
  if (!d.goal.empty()) {
    sink->buffer += kGoalColour;
    WriteCells(d.goal, &parts, sink);
  }
  if (!d.caption.empty()) WriteCaption(d, layout, place, sink);
  sink->buffer += "showpage\n";
}

}  // namespace

std::string PostScriptProblem(const Drawing& d, const PageLayout& layout) {
  // Every number the page writes is a number a reader can hold: the
  // numbers WritePageBody prints, as it computes them, and no others (a
  // rectangle beyond single precision may still hold a drawing whose
  // numbers are all within it).
  auto held = [](double v) { return std::isfinite(static_cast<float>(v)); };
  const char kTooLarge[] = "its numbers are too large for PostScript's single-precision reals";
  const Placement place = PlacementOf(d, layout);
  for (double v : d.x)
    if (!held(v - place.ox)) return kTooLarge;
  for (double v : d.y)
    if (!held(v - place.oy)) return kTooLarge;
  if (place.relative && !layout.sized && !(held(place.ox) && held(place.oy))) return kTooLarge;
  if (layout.sized)
    for (double v : {layout.width, layout.height, layout.dx + place.ox * layout.scale,
                     layout.dy + place.oy * layout.scale, layout.scale})
      if (!held(v)) return kTooLarge;
  if (layout.line_width_given && !held(layout.line_width / layout.scale)) return kTooLarge;
  if (!d.caption.empty()) {
    auto point_held = [&](double x, double y) {
      double dx = (x - layout.dx) / layout.scale, dy = (y - layout.dy) / layout.scale;
      return held(dx - place.ox) && held(dy - place.oy);
    };
    CaptionPlace at = PlaceCaption(layout, d.box, d.caption);
    if (!held(at.size / layout.scale) || !point_held(at.x, at.y)) return kTooLarge;
    for (const EndLabel& label : d.labels) {
      CaptionPlace word = PlaceLabel(layout, label);
      if (!held(word.size / layout.scale) || !point_held(word.x, word.y)) return kTooLarge;
    }
  }
  return "";
}

void AppendBoundingBox(const PageLayout& layout, std::string* out) {
  AppendDecimal(out, std::ceil(layout.width), 0);
  *out += ' ';
  AppendDecimal(out, std::ceil(layout.height), 0);
}

int WritePostScript(const Drawing& d, const PageLayout& layout, bool with_solution, Sink* sink) {
  try {
    sink->buffer += kFirstLine;
    if (layout.sized) {
      sink->buffer += "%%BoundingBox: 0 0 ";
      AppendBoundingBox(layout, &sink->buffer);
      sink->buffer += '\n';
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return WritePostScriptPage(d, layout, with_solution, sink);
}

int WritePostScriptPage(const Drawing& d, const PageLayout& layout, bool with_solution,
                        Sink* sink) {
  try {
    WritePageBody(d, layout, with_solution, sink);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return SinkFinish(sink);
}
