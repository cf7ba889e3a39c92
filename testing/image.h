// Test support: RGB images read back from what readers render (binary PPM
// from Ghostscript and poppler, PNG from everything else; window dumps in
// testing/xwd_image.h) and the comparison of two renders of one page.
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
  int width = 0, height = 0;
  std::vector<Rgb> pixels;  // rows from the top, left to right
  const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads a binary PPM (P6, maxval 255); returns an empty image on failure.
Image ReadPpm(const std::string& path);

// Reads a PNG, its transparency laid over white; empty on failure.
Image ReadPng(const std::string& path);

// True when every channel of a is within tolerance of b.
bool Near(const Rgb& a, const Rgb& b, int tolerance = 1);

// The inks of a maze page (kGreen: a goal told from the start); kMixed is
// anything between them, as antialiasing makes along edges.
enum class Ink { kWhite, kBlack, kRed, kSolution, kMixed, kGreen };
Ink InkOf(const Rgb& c);

// How many pixels of each ink an image has, indexed by Ink.
std::vector<long> CountInks(const Image& image);

// Two renders of one page agree at a pixel when the ink found there in
// either image occurs within `radius` pixels of it in the other; an
// antialiased pixel in one agrees with any ink but white in the other, and
// a pixel with ink in one also agrees with an antialiased one in the other.
// Returns how many pixels of the common area disagree, and in *where the
// first of them as "(x, y)".
long CountDisagreements(const Image& a, const Image& b, int radius, std::string* where);
