// Test support: RGB images read from binary PPM files (Ghostscript's
// ppmraw device).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  int r, g, b;
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows from the top, 3 bytes a pixel
  Rgb At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Reads a binary PPM (P6, maxval 255); returns an empty image on failure.
Image ReadPpm(const std::string& path);

// True when every channel of a is within tolerance of b.
bool Near(const Rgb& a, const Rgb& b, int tolerance = 1);
