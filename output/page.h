// Pages: paper sizes and lengths as the command line names them, and the
// layout that puts a drawing on a page.
#pragma once

#include "core/records.h"

// True when a and b are the same text but for the case of ASCII letters:
// names on the command line may come in any case.
bool SameTextAnyCase(const char* a, const char* b);

// Reads a length: a plain decimal number (digits, at most one point) and an
// optional unit "pt", "in", "mm" or "cm"; a bare number is in points.
// Returns 0 with *points set, or 1 when the text is not of that form.
int ParseLength(const char* text, double* points);

// How a paper may be turned on the page: whichever way makes the drawing
// larger, or held upright as named ("-portrait", "-landscape").
enum class PaperTurn { kEither, kPortrait, kLandscape };

// Reads a paper name (letter, legal, tabloid, a5, a4, a3, a2, a1, a0; any
// case) or "WxH" followed by a unit, e.g. "24x36in", as width and height in
// points, both positive; either may end in "-portrait" or "-landscape",
// which holds the paper that way up (*width and *height then as it stands)
// and sets *turn (kEither without). Returns 0, or 1 when the text is
// neither.
int ParsePaper(const char* text, double* width, double* height, PaperTurn* turn = nullptr);

// What the command line says about the page.
struct PageOptions {
  bool paper = false;  // a paper size was named
  double paper_width = 0, paper_height = 0;
  PaperTurn turn = PaperTurn::kEither;
  bool margin_given = false;
  double margin = 36;  // points; with no paper, 72 unless given
  bool line_width_given = false;
  double line_width = 1;    // points on the page
  double dpi = 150;         // raster resolution
  double caption_room = 0;  // points kept free below the drawing for a caption
};

// A drawing on a page: page = drawing * scale + (dx, dy), in points, y up.
struct PageLayout {
  double width, height;
  double scale, dx, dy;
  double line_width;  // the walls' width on the page, in points
  // Writers that could leave the page unstated (PostScript) state its size
  // and transform: a paper or a margin was asked for.
  bool sized;
  bool line_width_given;  // the walls' width was asked for
};

// Lays the drawing rectangle box out on the page. With no paper the page
// is box plus the margin (72 unless given) on every side, unscaled. With a
// paper the drawing is scaled uniformly into the paper minus the margin,
// centred, the paper turned when that makes the drawing larger (unless its
// turn holds it as named). A bottom
// margin smaller than caption_room grows to it.
// REQUIRES: box has positive width and height; with a paper,
// MarginLeavesRoom.
PageLayout LayOutPage(const PageOptions& options, const Bounds& box);

// True when the paper, less the margin on every side, leaves room.
bool MarginLeavesRoom(const PageOptions& options);

// The raster size of the page at dpi, at least one pixel a side.
void RasterSize(const PageLayout& layout, double dpi, long* width, long* height);
