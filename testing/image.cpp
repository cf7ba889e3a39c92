#include "testing/image.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace {

// Reads the next header number, skipping white space and comments.
bool HeaderNumber(std::istream& in, int* value) {
  int c = in.get();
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

}  // namespace

Image ReadPpm(const std::string& path) {
  Image image;
  std::ifstream in(path, std::ios::binary);
  char magic[2];
  int maxval;
  if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '6' || !HeaderNumber(in, &image.width) ||
      !HeaderNumber(in, &image.height) || !HeaderNumber(in, &maxval) || maxval != 255)
    return Image{};
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  if (!in.read(reinterpret_cast<char*>(image.rgb.data()),
               static_cast<std::streamsize>(image.rgb.size())))
    return Image{};
  return image;
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
