// The caption under a maze ("Maze 7 · seed 1006"), outside the drawing:
// where it sits on the page and how the page-description writers spell it.
// Captions are made of ASCII and the middle dot only.
#pragma once

#include <string>

#include "core/records.h"
#include "output/drawing.h"
#include "output/page.h"

constexpr double kCaptionSize = 10;  // font size, points
// Room below the drawing that a caption takes; a smaller bottom margin
// grows to it.
constexpr double kCaptionRoom = 24;

// The middle of the caption's baseline, in page points, y up: centred under
// the drawing rectangle box; and its font size, kCaptionSize unless the
// caption would then be wider than the page, whose width it is then fitted
// to, less a little room at each side.
struct CaptionPlace {
  double x, y;
  double size;
};
CaptionPlace PlaceCaption(const PageLayout& layout, const Bounds& box, const std::string& caption);

// An end's word, in page points, y up: the left end of its baseline, and its
// font size.
CaptionPlace PlaceLabel(const PageLayout& layout, const EndLabel& label);

// The caption as a string literal, "(...)", for a Latin text font whose
// encoding puts the middle dot at code middot (PostScript's standard
// encoding: 0264 octal; PDF's WinAnsiEncoding: 0267).
std::string CaptionLiteral(const std::string& caption, int middot);

// The caption's width in Helvetica at size, in points.
double HelveticaWidth(const std::string& caption, double size);
