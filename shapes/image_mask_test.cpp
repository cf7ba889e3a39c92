// Which pixels of a silhouette are inside: the plain rule (dark and opaque),
// --threshold and --invert, and the reading by contrast with the border's
// colour where the plain rule finds nothing.
#include "shapes/image_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Rgba {
  unsigned char r, g, b, a;
};

// A 5 x 5 image of background with a subject in its middle 3 x 3, and one
// corner pixel of a third colour.
std::vector<unsigned char> Picture(Rgba background, Rgba subject, Rgba corner) {
  std::vector<unsigned char> pixels;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      Rgba p = x == 0 && y == 0                       ? corner
               : x >= 1 && x <= 3 && y >= 1 && y <= 3 ? subject
                                                      : background;
      pixels.insert(pixels.end(), {p.r, p.g, p.b, p.a});
    }
  return pixels;
}

// The mask as text, row by row: '#' inside.
std::string Marks(const Mask& mask) {
  std::string text;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) text += mask.inside[y * mask.width + x] ? '#' : '.';
    text += '/';
  }
  return text;
}

const char kSubject[] = "...../.###./.###./.###./...../";
const char kNothing[] = "...../...../...../...../...../";
const char kAllButSubject[] = "#####/#...#/#...#/#...#/#####/";

constexpr Rgba kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255}, kClear = {0, 0, 0, 0},
               kYellow = {255, 221, 0, 255}, kGrey = {128, 128, 128, 255},
               kDarkGrey = {90, 90, 90, 255}, kFaint = {250, 250, 250, 255};

}  // namespace

TEST(ImageMask, PixelsInsideByRule) {
  const SilhouetteRule plain, dark_below_03 = {0.3, false, true}, light = {0.5, true, true},
                              nothing_dark = {0, false, true};
  struct {
    const char* name;
    Rgba background, subject, corner;
    SilhouetteRule rule;
    const char* marks;
  } cases[] = {
      {"black on white", kWhite, kBlack, kWhite, plain, kSubject},
      {"black on transparency", kClear, kBlack, kClear, plain, kSubject},
      {"dark grey, threshold below it", kWhite, kDarkGrey, kWhite, dark_below_03, kNothing},
      {"dark grey, default threshold", kWhite, kDarkGrey, kWhite, plain, kSubject},
      {"threshold 0: nothing is darker", kWhite, kBlack, kWhite, nothing_dark, kNothing},
      {"inverted: the white around", kWhite, kBlack, kWhite, light, kAllButSubject},
      {"inverted: transparency is inside", kClear, kBlack, kClear, light, kAllButSubject},
      // Where the plain rule finds nothing, the contrast with the border.
      {"yellow on white", kWhite, kYellow, kWhite, plain, kSubject},
      {"white on transparency", kClear, kWhite, kClear, plain, kSubject},
      {"mid-grey on white", kWhite, kGrey, kWhite, plain, kSubject},
      {"white on yellow, a corner apart", kYellow, kWhite, kGrey, plain,
       "#..../.###./.###./.###./...../"},
      {"noise is no subject", kWhite, kFaint, kWhite, plain, kNothing},
      {"a chosen rule is kept even when it finds nothing",
       kWhite,
       kYellow,
       kWhite,
       {0.5, false, true},
       kNothing},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> pixels = Picture(c.background, c.subject, c.corner);
    Mask mask;
    MaskPixels(pixels.data(), 5, 5, c.rule, &mask);
    ASSERT_EQ(mask.width, 5) << c.name;
    ASSERT_EQ(mask.height, 5) << c.name;
    EXPECT_EQ(Marks(mask), c.marks) << c.name;
  }
}
