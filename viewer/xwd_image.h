// Test support: reads the window dumps that xwd writes (X Window Dump,
// version 7) into plain 8-bit RGB pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

struct Image {
  int width = 0;
  int height = 0;
  std::string name;         // the dumped window's name
  std::vector<Rgb> pixels;  // rows from the top, left to right

  const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Decodes a dump of a TrueColor or DirectColor window with 24 or 32 bits
// per pixel. Returns 0, or 1 when the data is not such a dump (*why says
// what is wrong; *image may then hold part of it).
int ReadXwd(const std::string& data, Image* image, std::string* why);
