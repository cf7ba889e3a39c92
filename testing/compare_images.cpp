// Compares renders of one page as the tests do, for checks by hand that are
// too slow for the suite (bench/render_big.sh):
//
//   trimaze_compare_images reference image...
//
// Images are binary PPM (.ppm) or PNG (anything else). For each image it
// prints its size, how many pixels disagree with the reference beyond
// antialiasing (CountDisagreements, radius 1) and its pixels of each ink.
// Exits 1 when an image cannot be read.
#include <cstdio>
#include <string>

#include "testing/image.h"

namespace {

Image Load(const std::string& path) {
  bool ppm = path.size() > 4 && path.compare(path.size() - 4, 4, ".ppm") == 0;
  return ppm ? ReadPpm(path) : ReadPng(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s reference image...\n", argv[0]);
    return 1;
  }
  Image reference = Load(argv[1]);
  if (reference.width == 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    Image image = Load(argv[i]);
    if (image.width == 0) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      status = 1;
      continue;
    }
    std::string where = "-";
    long disagree = CountDisagreements(reference, image, 1, &where);
    std::vector<long> inks = CountInks(image);
    std::printf(
        "%-24s %6d x %-6d disagree %8ld (first %s)  white %ld black %ld red %ld "
        "solution %ld mixed %ld\n",
        argv[i], image.width, image.height, disagree, where.c_str(), inks[0], inks[1], inks[2],
        inks[3], inks[4]);
  }
  return status;
}
