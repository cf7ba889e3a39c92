#include "output/postscript.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

#include "output/caption.h"
#include "output/number_format.h"
#include "output/text_parts.h"

namespace {

const char kFirstLine[] = "%!PS-Adobe-2.0\n";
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

// The numbers of an array, one per line. Past the limit the array is built
// and stored a chunk at a time, so that no array and no run of the operand
// stack is longer than the limit: each chunk's first number is preceded by
// the end of the chunk before it and its own beginning.
void WriteArray(const char* name, const std::vector<double>& values, TextParts* parts, Sink* s) {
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
void WritePageSetup(const PageLayout& layout, Sink* s) {
  std::string& b = s->buffer;
  auto pair = [&b](double u, double v, const char* then) {
    AppendNumber(&b, u);
    b += ' ';
    AppendNumber(&b, v);
    b += then;
  };
  b += "<< /PageSize [";
  pair(layout.width, layout.height, "] >> setpagedevice\n");
  pair(layout.dx, layout.dy, " translate ");
  pair(layout.scale, layout.scale, " scale\n");
}

// The caption in drawing units, under the transform of a sized page.
void WriteCaption(const Drawing& d, const PageLayout& layout, Sink* s) {
  std::string& b = s->buffer;
  CaptionPlace at = PlaceCaption(layout, d.box);
  b += "\n% Caption\n0 setgray /Helvetica findfont ";
  AppendNumber(&b, kCaptionSize / layout.scale);
  b += " scalefont setfont\n";
  AppendNumber(&b, (at.x - layout.dx) / layout.scale);
  b += ' ';
  AppendNumber(&b, (at.y - layout.dy) / layout.scale);
  b += " moveto " + CaptionLiteral(d.caption, 0264) +
       " dup stringwidth pop 2 div neg 0 rmoveto show\n";
}

// The page from its procedures to "showpage", in sink's buffer (flushed as
// it grows). Throws std::bad_alloc when memory runs out.
void WritePageBody(const Drawing& d, const PageLayout& layout, bool with_solution, Sink* sink) {
  sink->buffer += "% Header / functions\n";
  if (layout.sized) WritePageSetup(layout, sink);
  sink->buffer += "1 setlinecap 1 setlinejoin ";
  if (layout.line_width_given)
    AppendNumber(&sink->buffer, layout.line_width / layout.scale);
  else
    sink->buffer += '1';
  sink->buffer += " setlinewidth\n";
  sink->buffer += d.x.size() > kPostScriptArrayLimit ? kChunkedLookup : kLookup;
  sink->buffer += kProcedures;

  sink->buffer += "\n% Vertices\n";
  TextParts parts;
  WriteArray("x", d.x, &parts, sink);
  WriteArray("y", d.y, &parts, sink);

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
  if (!d.caption.empty()) WriteCaption(d, layout, sink);
  sink->buffer += "showpage\n";
}

}  // namespace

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

int WriteMaze(TriangleTree tree, Point* points, std::FILE* stream, bool with_solution) {
  Drawing d;
  if (BuildDrawing(tree, points, kDefaultBounds, &d) != 0) return 1;
  Sink sink;
  sink.file = stream;
  return WritePostScript(d, LayOutPage(PageOptions{}, d.box), with_solution, &sink);
}
