/*
 * Appends one SVG document to the sink in painting order: background, route, walls, ends, goal,
 * then text, so later shapes cover earlier ones. Vertices are rounded to whole page units first,
 * and the path writers print differences between those integers, so no rounding error builds up
 * along a path. The path writers drain the buffer as it grows; SinkFinish flushes the rest and
 * reports any earlier write failure.
 */
#include "output/svg.h"

#include <cctype>
#include <new>

#include "output/caption.h"
#include "output/metadata.h"
#include "output/vector_page.h"

namespace {

// After "10", 5 gives "10 5" but -5 gives "10-5"; after a command letter no space is needed.
void Number(std::string* out, int64_t v) {
  if (v >= 0 && !out->empty() && std::isdigit(static_cast<unsigned char>(out->back())))
    out->push_back(' ');
  AppendInt(out, v);
}

// Cells as closed triangles, each starting relative to the last one's first
// vertex, where "z" leaves the current point.
// A line of text at a place of the page (h: the page's height in its own
// units, as y runs down), with the attributes extra after the font's.
void AppendText(std::string* b, const CaptionPlace& at, int64_t h, const std::string& text,
                const char* extra) {
  *b += "<text x=\"";
  AppendInt(b, PageUnits(at.x));
  *b += "\" y=\"";
  AppendInt(b, h - PageUnits(at.y));
  *b += "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"";
  AppendInt(b, PageUnits(at.size));
  *b += '"';
  *b += extra;
  *b += '>';
  AppendXmlText(b, text);
  *b += "</text>\n";
}

// Appends a path-data number; a space parts it from a preceding digit
// (a minus sign parts numbers by itself).
void WriteCells(const std::vector<int32_t>& cells, const PageVertices& v, Sink* s) {
  // The reference stays valid across SinkMaybeFlush, which empties the string but does not replace
  // it.
  std::string& b = s->buffer;
  for (size_t i = 0; i < cells.size(); i += 3) {
    // Cell 1000 gets 0 again, which closes the first path and opens a second with an absolute
    // start.
    size_t in_path = (i / 3) % kPathBatch;
    int32_t a = cells[i], c1 = cells[i + 1], c2 = cells[i + 2];
    if (in_path == 0) {
      if (i > 0) b += "\"/>\n";
      b += "<path d=\"M";
      Number(&b, v.x[a]);
      Number(&b, v.y[a]);
    } else {
      int32_t prev = cells[i - 3];
      b += 'm';
      // Coordinates may reach 2e9 either way, so a difference can exceed 32 bits; widening before
      // subtracting avoids overflow.
      Number(&b, static_cast<int64_t>(v.x[a]) - v.x[prev]);
      Number(&b, static_cast<int64_t>(v.y[a]) - v.y[prev]);
    }
    b += 'l';
    Number(&b, static_cast<int64_t>(v.x[c1]) - v.x[a]);
    Number(&b, static_cast<int64_t>(v.y[c1]) - v.y[a]);
    Number(&b, static_cast<int64_t>(v.x[c2]) - v.x[c1]);
    Number(&b, static_cast<int64_t>(v.y[c2]) - v.y[c1]);
    b += 'z';
    SinkMaybeFlush(s);
  }
  if (!cells.empty()) b += "\"/>\n";
}

// Each run is an open polyline, so the current point rests on its last vertex and the next run's
// relative move starts from there, unlike the closed cells.
void WriteWalls(const WallRuns& runs, const PageVertices& v, Sink* s) {
  std::string& b = s->buffer;
  size_t segments = kPathBatch;  // past the batch: the next run opens a path
  int32_t last = -1;
  bool open = false;
  // starts holds one entry more than there are runs; writing the test as r + 1 also makes an empty
  // list give no runs.
  for (size_t r = 0; r + 1 < runs.starts.size(); ++r) {
    size_t begin = runs.starts[r], end = runs.starts[r + 1];
    int32_t first = runs.vertices[begin];
    if (segments >= kPathBatch) {
      if (open) b += "\"/>\n";
      b += "<path d=\"M";
      Number(&b, v.x[first]);
      Number(&b, v.y[first]);
      open = true;
      segments = 0;
    } else {
      b += 'm';
      Number(&b, static_cast<int64_t>(v.x[first]) - v.x[last]);
      Number(&b, static_cast<int64_t>(v.y[first]) - v.y[last]);
    }
    b += 'l';
    // One "l" serves the whole run, since further coordinate pairs repeat the command.
    for (size_t k = begin + 1; k < end; ++k) {
      int32_t p = runs.vertices[k - 1], q = runs.vertices[k];
      Number(&b, static_cast<int64_t>(v.x[q]) - v.x[p]);
      Number(&b, static_cast<int64_t>(v.y[q]) - v.y[p]);
    }
    // A run is not split between paths, so a batch can overshoot: 999 segments followed by a run
    // of 50 make a path of 1049.
    segments += end - begin - 1;
    last = runs.vertices[end - 1];
    SinkMaybeFlush(s);
  }
  if (open) b += "\"/>\n";
}

}  // namespace

int WriteSvg(const Drawing& d, const PageLayout& layout, const std::string& recipe,
             bool with_solution, Sink* sink) {
  PageVertices v;
  WallRuns runs;
  // Both steps finish before anything is appended, so a failure here leaves the sink untouched.
  if (PlaceVertices(d, layout, true, &v) != 0 || JoinWalls(d, &runs) != 0) return 1;
  try {
    std::string& b = sink->buffer;
    b += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    b += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    AppendDecimal(&b, layout.width, 3);
    b += "pt\" height=\"";
    AppendDecimal(&b, layout.height, 3);
    b += "pt\" viewBox=\"0 0 ";
    // The viewBox is in hundredths of a point while width and height are in points: a 612 point
    // page spans 61200 units, so the integer coordinates need no transform.
    int64_t w = PageUnits(layout.width), h = PageUnits(layout.height);
    AppendInt(&b, w);
    b += ' ';
    AppendInt(&b, h);
    b += "\">\n<title>";
    b += with_solution ? "Maze with solution" : "Maze";
    b += "</title>\n<desc>";
    AppendXmlText(&b, std::string(kCreator) + "; recipe: " + recipe);
    b += "</desc>\n<rect width=\"";
    AppendInt(&b, w);
    b += "\" height=\"";
    AppendInt(&b, h);
    b += "\" fill=\"#fff\"/>\n";

    if (with_solution && !d.solution.empty()) {
      b += "<g fill=\"rgb(65%,85%,100%)\">\n";
      WriteCells(d.solution, v, sink);
      b += "</g>\n";
    }
    b += "<g fill=\"none\" stroke=\"#000\" stroke-width=\"";
    // Stroke width is measured in viewBox units as well, so a 0.5 point line is written as 50.
    AppendDecimal(&b, layout.line_width * kUnitsPerPoint, 4);
    b += "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    WriteWalls(runs, v, sink);
    b += "</g>\n<g fill=\"#f00\">\n";
    // The ends follow the walls, so their fill covers the inner half of the strokes around them.
    WriteCells(d.ends, v, sink);
    b += "</g>\n";
    if (!d.goal.empty()) {
      b += "<g fill=\"#090\">\n";
      WriteCells(d.goal, v, sink);
      b += "</g>\n";
    }
    // End labels are written only together with a caption.
    if (!d.caption.empty()) {
      AppendText(&b, PlaceCaption(layout, d.box, d.caption), h, d.caption,
                 " text-anchor=\"middle\"");
      for (const EndLabel& label : d.labels)
        AppendText(&b, PlaceLabel(layout, label), h, label.text, "");
    }
    b += "</svg>\n";
  } catch (const std::bad_alloc&) {
    // Blocks already flushed stay in the file, so the output may be cut short.
    return 1;
  }
  return SinkFinish(sink);
}
