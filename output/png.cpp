/*
 * Draws a maze page into an in-memory cairo image and streams it to the sink as a PNG. Positions
 * pass through two maps: the helpers turn drawing units into page points, and the matrix that
 * WritePng sets turns points into pixels. The helpers paint with the colour, line width and matrix
 * they find on the context, so WritePng sets these before calling them. Layers go down from the
 * solution shading through walls, ends and goal to the caption, and a later one covers an earlier
 * one.
 */
#include "output/png.h"

#include <cairo.h>

#include <new>

#include "output/caption.h"
#include "output/vector_page.h"

namespace {

// Cairo slows down badly on very long paths, so cells and walls are filled
// and stroked a batch at a time.
void FillCells(cairo_t* cr, const Drawing& d, const std::vector<int32_t>& cells,
               const PageLayout& layout) {
  auto px = [&](int32_t k) { return d.x[k] * layout.scale + layout.dx; };
  auto py = [&](int32_t k) { return d.y[k] * layout.scale + layout.dy; };
  for (size_t i = 0; i < cells.size(); i += 3) {
    cairo_move_to(cr, px(cells[i]), py(cells[i]));
    cairo_line_to(cr, px(cells[i + 1]), py(cells[i + 1]));
    cairo_line_to(cr, px(cells[i + 2]), py(cells[i + 2]));
    cairo_close_path(cr);
    // Filling also clears the path, so the next batch starts empty. With a batch of 4, the fills
    // would come after cells 3, 7 and 11.
    if ((i / 3) % kPathBatch == kPathBatch - 1) cairo_fill(cr);
  }
  // Paints the cells left over from the last full batch; on an empty path it draws nothing.
  cairo_fill(cr);
}

void StrokeWalls(cairo_t* cr, const Drawing& d, const WallRuns& runs, const PageLayout& layout) {
  size_t segments = 0;
  // Run r covers vertices starts[r] up to, not including, starts[r + 1]. Writing the test as r + 1
  // < size keeps an empty list from wrapping below zero.
  for (size_t r = 0; r + 1 < runs.starts.size(); ++r) {
    size_t begin = runs.starts[r], end = runs.starts[r + 1];
    for (size_t k = begin; k < end; ++k) {
      int32_t v = runs.vertices[k];
      double x = d.x[v] * layout.scale + layout.dx, y = d.y[v] * layout.scale + layout.dy;
      if (k == begin)
        cairo_move_to(cr, x, y);
      else
        cairo_line_to(cr, x, y);
    }
    // A run of n vertices has n - 1 segments, so a run must hold at least one vertex or this
    // unsigned count wraps.
    segments += end - begin - 1;
    // Tested only between runs, so a run keeps its round joins and a batch may exceed the limit by
    // part of a run.
    if (segments >= kPathBatch) {
      cairo_stroke(cr);
      segments = 0;
    }
  }
  cairo_stroke(cr);
}

// A line of text at a place of the page, upright (the page's y axis points
// up, a font's down), centred on it or starting there.
void ShowText(cairo_t* cr, const CaptionPlace& at, const std::string& text, bool centred) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_translate(cr, at.x, at.y);
  // Undoes the page's upward y for the glyphs. It follows the translation, so at is still read in
  // page points.
  cairo_scale(cr, 1, -1);
  cairo_set_font_size(cr, at.size);
  double x = 0;
  if (centred) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // An advance of 120 starts the text at -60. The font and size must be set before measuring.
    x = -(extents.x_advance / 2);
  }
  cairo_move_to(cr, x, 0);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

// The caption and the ends' words.
void ShowCaption(cairo_t* cr, const Drawing& d, const PageLayout& layout) {
  ShowText(cr, PlaceCaption(layout, d.box, d.caption), d.caption, true);
  for (const EndLabel& label : d.labels) ShowText(cr, PlaceLabel(layout, label), label.text, false);
}

// Tells cairo of success whatever the flush did, so a failed write can reach the caller only
// through SinkFinish.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  Sink* s = static_cast<Sink*>(closure);
  s->buffer.append(reinterpret_cast<const char*>(data), length);
  SinkMaybeFlush(s);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int WritePng(const Drawing& d, const PageLayout& layout, double dpi, bool with_solution,
             Sink* sink) {
  WallRuns runs;
  if (JoinWalls(d, &runs) != 0) return 1;
  long width, height;
  RasterSize(layout, dpi, &width, &height);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                                        static_cast<int>(height));
  cairo_t* cr = cairo_create(surface);
  int result = 1;
  // A context made on a failed surface is itself in error, so this one check covers both
  // creations.
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Page points, y up, onto pixels, y down.
    cairo_scale(cr, width / layout.width, -(height / layout.height));
    cairo_translate(cr, 0, -layout.height);
    if (with_solution) {
      cairo_set_source_rgb(cr, 0.65, 0.85, 1);
      FillCells(cr, d, d.solution, layout);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, layout.line_width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    StrokeWalls(cr, d, runs, layout);
    cairo_set_source_rgb(cr, 1, 0, 0);
    FillCells(cr, d, d.ends, layout);
    if (!d.goal.empty()) {
      cairo_set_source_rgb(cr, 0, 0.6, 0);
      FillCells(cr, d, d.goal, layout);
    }
    if (!d.caption.empty()) ShowCaption(cr, d, layout);
    cairo_surface_flush(surface);
    // An error stays on the context once it occurs, so checking here covers all the drawing above.
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_write_to_png_stream(surface, Append, sink) == CAIRO_STATUS_SUCCESS)
      result = 0;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (result != 0) return 1;
  return SinkFinish(sink);
}

bool PngWriterBuilt() { return true; }
