/*
 * Loads PPM and PNG images as RGB pixels, sorts the pixels into a few inks, and compares images by
 * ink instead of exact colour. A reader that fails returns a default Image. InkOf alone decides a
 * pixel's ink, for the counts and the comparison alike. The comparison maps both images to inks
 * first, so that searching neighbourhoods does not classify a pixel again and again.
 */
#include "testing/image.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace {

// Reads the next header number, skipping white space and comments.
bool HeaderNumber(std::istream& in, int* value) {
  int c = in.get();
  // End of file is neither '#' nor white space, so it ends the loop and fails the digit test
  // below.
  while (c == '#' || std::isspace(c)) {
    if (c == '#')
      while (c != '\n' && c != EOF) c = in.get();
    c = in.get();
  }
  if (c < '0' || c > '9') return false;
  *value = 0;
  while (c >= '0' && c <= '9') {
    *value = *value * 10 + (c - '0');
    c = in.get();
  }
  return true;  // the one white-space character after the number is consumed
}

// The inks at every pixel, with the image's size.
struct InkMap {
  int width, height;
  std::vector<Ink> ink;
  Ink At(int x, int y) const { return ink[static_cast<size_t>(y) * width + x]; }
};

InkMap MapInks(const Image& image) {
  InkMap map{image.width, image.height, {}};
  // Filled row by row, the order in which At computes its index.
  map.ink.reserve(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) map.ink.push_back(InkOf(image.At(x, y)));
  return map;
}

// Whether the ink at (x, y) of one image is matched within radius in other.
bool Matched(Ink ink, const InkMap& other, int x, int y, int radius) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      int u = x + dx, v = y + dy;
      // Places outside the other image are skipped, so at radius 1 a corner pixel has four
      // candidates instead of nine.
      if (u < 0 || v < 0 || u >= other.width || v >= other.height) continue;
      Ink there = other.At(u, v);
      if (there == ink) return true;
      // An antialiased pixel may stand for any ink but white, and the reverse, as edges can be
      // covered differently in two renders. White is matched by white alone.
      if (ink == Ink::kMixed && there != Ink::kWhite) return true;
      if (there == Ink::kMixed && ink != Ink::kWhite) return true;
    }
  return false;
}

}  // namespace

Image ReadPpm(const std::string& path) {
  Image image;
  std::ifstream in(path, std::ios::binary);
  char magic[2];
  int maxval;
  // The numbers must be read in this order: width, height, maxval. A maxval of 255 means one byte
  // per channel, as the reading below assumes. Failures return a fresh Image because the size may
  // already be set in this one.
  if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '6' || !HeaderNumber(in, &image.width) ||
      !HeaderNumber(in, &image.height) || !HeaderNumber(in, &maxval) || maxval != 255)
    return Image{};
  std::vector<uint8_t> bytes(static_cast<size_t>(image.width) * image.height * 3);
  // A file with fewer bytes than its header promises fails here.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return Image{};
  image.pixels.reserve(bytes.size() / 3);
  for (size_t i = 0; i < bytes.size(); i += 3)
    image.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
  return image;
}

Image ReadPng(const std::string& path) {
  Image image;
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo returns a surface in an error state, not null, so it is destroyed below in
  // either case.
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
    int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    // Painted onto white, so that transparent pixels read as the paper.
    cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(flat);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(flat);
    const unsigned char* data = cairo_image_surface_get_data(flat);
    int stride = cairo_image_surface_get_stride(flat);
    image.width = w;
    image.height = h;
    image.pixels.reserve(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // RGB24 keeps each pixel in a 32-bit native-endian word with the top byte unused, hence
        // the steps of 4 and the shifts.
        uint32_t p =
            *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride + 4 * x);
        image.pixels.push_back({static_cast<uint8_t>(p >> 16 & 0xFF),
                                static_cast<uint8_t>(p >> 8 & 0xFF),
                                static_cast<uint8_t>(p & 0xFF)});
      }
    cairo_surface_destroy(flat);
  }
  cairo_surface_destroy(png);
  return image;
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  // Each channel is held to the tolerance by itself: at 24, (231, 231, 231) is near white and
  // (230, 255, 255) is not.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

Ink InkOf(const Rgb& c) {
  // Wide enough for readers' colour rounding, narrow enough that a half
  // covered pixel is antialiasing, not ink.
  const int kInkTolerance = 24;
  static const struct {
    Rgb rgb;
    Ink ink;
  } kInks[] = {{{255, 255, 255}, Ink::kWhite},
               {{0, 0, 0}, Ink::kBlack},
               {{255, 0, 0}, Ink::kRed},
               {{166, 217, 255}, Ink::kSolution},
               {{0, 153, 0}, Ink::kGreen}};
  // Any two inks differ by more than twice the tolerance in some channel, so at most one can match
  // and the table's order does not matter.
  for (const auto& k : kInks)
    if (Near(c, k.rgb, kInkTolerance)) return k.ink;
  return Ink::kMixed;
}

std::vector<long> CountInks(const Image& image) {
  // One slot for each of the five inks in the table and one for kMixed, indexed by the
  // enumerator's value.
  std::vector<long> counts(6, 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) ++counts[static_cast<int>(InkOf(image.At(x, y)))];
  return counts;
}

long CountDisagreements(const Image& a, const Image& b, int radius, std::string* where) {
  InkMap ma = MapInks(a), mb = MapInks(b);
  // Only the area common to both images, from the top left, is compared; a difference in size is
  // not counted.
  int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  long count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Both directions are needed. If b has a one-pixel black line where a is white, a's white
      // still finds white beside the line, and only the search for b's black in a fails.
      if (Matched(ma.At(x, y), mb, x, y, radius) && Matched(mb.At(x, y), ma, x, y, radius))
        continue;
      // Only the first disagreement in row order is recorded; without one, *where keeps the
      // caller's text.
      if (count++ == 0 && where != nullptr)
        *where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  return count;
}
