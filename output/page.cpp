/*
 * Turns the text of lengths and paper sizes into points, 72 to the inch, and finds the uniform
 * scale and offset that put a drawing's rectangle on a page. The public parsers return 1 on bad
 * text and leave their outputs untouched. With a paper, options must pass MarginLeavesRoom before
 * LayOutPage, whose result RasterSize then turns into pixels.
 */
#include "output/page.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads digits with at most one point from *text, advancing it. Signs,
// exponents, hexadecimal and "inf" are not lengths, so strtod alone will not do.
bool ReadDecimal(const char** text, double* value) {
  const char* p = *text;
  // Only the span from start to p reaches strtod, so in 0x10x2in it sees 0 and not a hexadecimal
  // number.
  const char* start = p;
  int digits = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
  }
  if (digits == 0) return false;
  *value = std::strtod(std::string(start, p).c_str(), nullptr);
  *text = p;
  // Enough digits overflow a double to infinity, which is refused here.
  return std::isfinite(*value);
}

// Points per unit for a unit name; 0 when unknown.
double UnitSize(const char* unit) {
  if (SameTextAnyCase(unit, "pt")) return 1;
  if (SameTextAnyCase(unit, "in")) return 72;
  if (SameTextAnyCase(unit, "mm")) return 72 / 25.4;
  if (SameTextAnyCase(unit, "cm")) return 720 / 25.4;
  return 0;
}

struct Paper {
  const char* name;
  double width, height;  // portrait, in millimetres (or inches for the US ones)
  bool inches;
};

const Paper kPapers[] = {
    {"letter", 8.5, 11, true}, {"legal", 8.5, 14, true}, {"tabloid", 11, 17, true},
    {"a5", 148, 210, false},   {"a4", 210, 297, false},  {"a3", 297, 420, false},
    {"a2", 420, 594, false},   {"a1", 594, 841, false},  {"a0", 841, 1189, false},
};

}  // namespace

// The loop stops where the shorter text ends, and the last comparison holds only if both ended
// there, so pt does not match pts.
bool SameTextAnyCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

int ParseLength(const char* text, double* points) {
  double value;
  if (!ReadDecimal(&text, &value)) return 1;
  double unit = *text == '\0' ? 1 : UnitSize(text);
  if (unit == 0) return 1;
  *points = value * unit;
  return 0;
}

namespace {

int ParsePaperSize(const char* text, double* width, double* height) {
  for (const Paper& p : kPapers)
    if (SameTextAnyCase(text, p.name)) {
      double unit = p.inches ? 72 : 72 / 25.4;
      *width = p.width * unit;
      *height = p.height * unit;
      return 0;
    }
  double w, h;
  if (!ReadDecimal(&text, &w) || (*text != 'x' && *text != 'X')) return 1;
  ++text;
  if (!ReadDecimal(&text, &h)) return 1;
  // One unit serves both sides: 24x36in gives 1728 by 2592. A missing unit counts as unknown,
  // unlike in ParseLength.
  double unit = UnitSize(text);
  if (unit == 0 || w <= 0 || h <= 0) return 1;
  *width = w * unit;
  *height = h * unit;
  return 0;
}

}  // namespace

int ParsePaper(const char* text, double* width, double* height, PaperTurn* turn) {
  static const struct {
    const char* suffix;
    PaperTurn turn;
  } kTurns[] = {{"-portrait", PaperTurn::kPortrait}, {"-landscape", PaperTurn::kLandscape}};
  std::string size = text;
  PaperTurn held = PaperTurn::kEither;
  for (const auto& t : kTurns) {
    size_t n = std::strlen(t.suffix);
    // The strict comparison leaves at least one character for the size and keeps the pointer
    // inside the string.
    if (size.size() > n && SameTextAnyCase(size.c_str() + size.size() - n, t.suffix)) {
      size.resize(size.size() - n);
      held = t.turn;
      // At most one suffix comes off: a4-landscape-portrait leaves a4-landscape, which is no size
      // and is refused.
      break;
    }
  }
  double w, h;
  if (ParsePaperSize(size.c_str(), &w, &h) != 0) return 1;
  // The sides swap only when they contradict the suffix: a4-landscape turns 595.28 by 841.89 into
  // 841.89 by 595.28. Without a suffix they stay in the order given.
  bool wide = held == PaperTurn::kLandscape ? w < h : held == PaperTurn::kPortrait && w > h;
  *width = wide ? h : w;
  *height = wide ? w : h;
  if (turn != nullptr) *turn = held;
  return 0;
}

// Both ways of turning the paper must leave room, because LayOutPage computes a scale for each.
bool MarginLeavesRoom(const PageOptions& options) {
  if (!options.paper) return true;
  double bottom = std::fmax(options.margin, options.caption_room);
  return options.paper_width - 2 * options.margin > 0 &&
         options.paper_height - 2 * options.margin > 0 &&
         options.paper_width - options.margin - bottom > 0 &&
         options.paper_height - options.margin - bottom > 0;
}

PageLayout LayOutPage(const PageOptions& options, const Bounds& box) {
  PageLayout page;
  double w = box.maxx - box.minx, h = box.maxy - box.miny;
  page.sized = options.paper || options.margin_given;
  page.line_width_given = options.line_width_given;
  if (!options.paper) {
    double margin = options.margin_given ? options.margin : 72;
    double bottom = std::fmax(margin, options.caption_room);
    page.width = w + 2 * margin;
    page.height = bottom > margin ? h + margin + bottom : h + 2 * margin;
    page.scale = 1;
    page.dx = margin - box.minx;
    page.dy = bottom - box.miny;
  } else if (options.caption_room > options.margin) {
    // The drawing is centred in the paper less the margins, the bottom one
    // grown for the caption.
    double pw = options.paper_width, ph = options.paper_height, m = options.margin,
           bottom = options.caption_room;
    // Each scale is set by the tighter direction. A 400 by 400 drawing on 612 by 792 with margin
    // 36 and caption room 100 gets 540 / 400 = 1.35 upright and 476 / 400 = 1.19 turned, so the
    // paper stays and dy is 100 + (656 - 540) / 2 = 158 for a box at the origin.
    double upright = std::fmin((pw - 2 * m) / w, (ph - m - bottom) / h);
    double turned = std::fmin((ph - 2 * m) / w, (pw - m - bottom) / h);
    if (options.turn != PaperTurn::kEither) turned = upright;
    if (turned > upright) std::swap(pw, ph);
    page.width = pw;
    page.height = ph;
    page.scale = std::fmax(upright, turned);
    page.dx = (pw - w * page.scale) / 2 - box.minx * page.scale;
    page.dy = bottom + (ph - m - bottom - h * page.scale) / 2 - box.miny * page.scale;
  } else {
    double pw = options.paper_width, ph = options.paper_height, m = options.margin;
    double upright = std::fmin((pw - 2 * m) / w, (ph - 2 * m) / h);
    double turned = std::fmin((ph - 2 * m) / w, (pw - 2 * m) / h);
    // Equal scales keep a held paper from being swapped below; a tie likewise leaves the paper as
    // named.
    if (options.turn != PaperTurn::kEither) turned = upright;
    if (turned > upright) std::swap(pw, ph);
    page.width = pw;
    page.height = ph;
    page.scale = std::fmax(upright, turned);
    page.dx = (pw - w * page.scale) / 2 - box.minx * page.scale;
    page.dy = (ph - h * page.scale) / 2 - box.miny * page.scale;
  }
  // Unless given, the line is one drawing unit wide and scales with the drawing.
  page.line_width = options.line_width_given ? options.line_width : page.scale;
  return page;
}

// At 150 dpi a page of 612 by 792 points gives 1275 by 1650 pixels. The cap comes before the cast
// because converting a double that does not fit in a long is undefined.
void RasterSize(const PageLayout& layout, double dpi, long* width, long* height) {
  double k = dpi / 72;
  double w = std::fmax(1, std::round(layout.width * k)),
         h = std::fmax(1, std::round(layout.height * k));
  *width = w > 1e9 ? 1000000000L : static_cast<long>(w);
  *height = h > 1e9 ? 1000000000L : static_cast<long>(h);
}
