#include "output/caption.h"

namespace {

const char kMiddleDot[] = "\xC2\xB7";  // U+00B7 in UTF-8

// The baseline sits this far below the drawing, clear of the walls' ends.
constexpr double kCaptionDrop = 16;

// Room kept at each side of a caption fitted to a narrow page, in points.
constexpr double kCaptionSide = 2;

// The ends' words: their size, their gap from the cell, and how far their
// baseline sits below the cell's middle, which centres lower-case letters
// on it, in points.
constexpr double kLabelSize = 9;
constexpr double kLabelGap = 3;
constexpr double kLabelDrop = 3;

}  // namespace

CaptionPlace PlaceLabel(const PageLayout& layout, const EndLabel& label) {
  CaptionPlace place;
  place.size = kLabelSize;
  double x = label.x * layout.scale + layout.dx;
  place.x = label.side > 0 ? x + kLabelGap : x - kLabelGap - HelveticaWidth(label.text, kLabelSize);
  place.y = label.y * layout.scale + layout.dy - kLabelDrop;
  return place;
}

CaptionPlace PlaceCaption(const PageLayout& layout, const Bounds& box, const std::string& caption) {
  CaptionPlace place;
  place.x = (box.minx + box.maxx) * 0.5 * layout.scale + layout.dx;
  place.y = box.miny * layout.scale + layout.dy - kCaptionDrop;
  place.size = kCaptionSize;
  double width = HelveticaWidth(caption, kCaptionSize);
  double room = layout.width - 2 * kCaptionSide;
  if (width > room && room > 0) place.size = kCaptionSize * room / width;
  return place;
}

std::string CaptionLiteral(const std::string& caption, int middot) {
  std::string out = "(";
  for (size_t i = 0; i < caption.size(); ++i) {
    char c = caption[i];
    if (caption.compare(i, 2, kMiddleDot) == 0) {
      out += '\\';
      out += static_cast<char>('0' + ((middot >> 6) & 7));
      out += static_cast<char>('0' + ((middot >> 3) & 7));
      out += static_cast<char>('0' + (middot & 7));
      ++i;
      continue;
    }
    if (c < 0x20 || c >= 0x7F) c = '?';
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

double HelveticaWidth(const std::string& caption, double size) {
  // Advance widths of Helvetica in thousandths of the size, from its metrics.
  double units = 0;
  for (size_t i = 0; i < caption.size(); ++i) {
    char c = caption[i];
    if (caption.compare(i, 2, kMiddleDot) == 0) {
      units += 278;
      ++i;
    } else if (c >= '0' && c <= '9') {
      units += 556;
    } else {
      switch (c) {
        case ' ':
          units += 278;
          break;
        case 'M':
          units += 833;
          break;
        case 'z':
        case 's':
          units += 500;
          break;
        case 'S':
          units += 667;
          break;
        case 'G':
          units += 778;
          break;
        case 't':
          units += 278;
          break;
        case 'r':
          units += 333;
          break;
        case 'l':
          units += 222;
          break;
        default:  // a, d, e and most other lower-case letters
          units += 556;
      }
    }
  }
  return units * size / 1000;
}
