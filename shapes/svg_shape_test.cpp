// SVG drawings rasterised into masks through librsvg: the mask's size from
// the drawing's, which colours count as inside, and the one-line reasons for
// drawings that cannot be used.
#include "shapes/svg_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Svg(const std::string& size, const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" " + size + ">\n" +
         body + "\n</svg>\n";
}

// A square filled with fill (and fill-opacity), covering the drawing's left
// half of a 200 x 100 drawing.
std::string LeftHalf(const std::string& fill) {
  return Svg("width=\"200\" height=\"100\"",
             "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" " + fill + "/>");
}

bool At(const Mask& mask, int x, int y) {
  return mask.inside[static_cast<size_t>(y) * mask.width + x] != 0;
}

}  // namespace

// The plain rule, dark and opaque, without the reading by contrast that
// takes over where it finds nothing (shapes/image_mask_test.cpp).
constexpr SilhouetteRule kDarkIsInside = {0.5, false, true};

TEST(Svg, DrawingsIntoMasks) {
  struct {
    const char* name;
    std::string data;
    int width, height;  // the larger side is kSvgPixels
    bool left, right;   // a pixel in the middle of each half inside
  } cases[] = {
      {"black", LeftHalf("fill=\"black\""), kSvgPixels, kSvgPixels / 2, true, false},
      {"dark grey", LeftHalf("fill=\"#404040\""), kSvgPixels, kSvgPixels / 2, true, false},
      {"light grey", LeftHalf("fill=\"#c0c0c0\""), kSvgPixels, kSvgPixels / 2, false, false},
      {"white on black",
       Svg("width=\"200\" height=\"100\"",
           "<rect width=\"200\" height=\"100\" fill=\"black\"/><rect width=\"100\" height=\"100\" "
           "fill=\"white\"/>"),
       kSvgPixels, kSvgPixels / 2, false, true},
      {"black, mostly transparent", LeftHalf("fill=\"black\" fill-opacity=\"0.3\""), kSvgPixels,
       kSvgPixels / 2, false, false},
      {"light grey, partly transparent: its own colour counts, not the stored one",
       LeftHalf("fill=\"#a0a0a0\" fill-opacity=\"0.6\""), kSvgPixels, kSvgPixels / 2, false, false},
      {"black, mostly opaque", LeftHalf("fill=\"black\" fill-opacity=\"0.7\""), kSvgPixels,
       kSvgPixels / 2, true, false},
      {"a view box alone gives the size",
       Svg("viewBox=\"0 0 50 100\"", "<rect width=\"50\" height=\"50\" fill=\"black\"/>"),
       kSvgPixels / 2, kSvgPixels, false, false},
      {"millimetres", Svg("width=\"100mm\" height=\"50mm\"", "<circle cx=\"0\" cy=\"0\" r=\"1\"/>"),
       kSvgPixels, kSvgPixels / 2, false, false},
  };
  for (const auto& c : cases) {
    Mask mask;
    std::string problem;
    ASSERT_EQ(RasteriseSvg(c.data, kDarkIsInside, &mask, &problem), 0) << c.name << ": " << problem;
    ASSERT_EQ(mask.width, c.width) << c.name;
    ASSERT_EQ(mask.height, c.height) << c.name;
    ASSERT_EQ(mask.inside.size(), static_cast<size_t>(mask.width) * mask.height) << c.name;
    EXPECT_EQ(At(mask, mask.width / 4, mask.height / 2), c.left) << c.name;
    EXPECT_EQ(At(mask, 3 * mask.width / 4, mask.height / 2), c.right) << c.name;
  }
  // The view box's top half: the top rows of the mask, row 0 at the top.
  Mask mask;
  std::string problem;
  ASSERT_EQ(RasteriseSvg(Svg("viewBox=\"0 0 100 100\"",
                             "<rect width=\"100\" height=\"50\" fill=\"black\"/>"),
                         kDarkIsInside, &mask, &problem),
            0);
  EXPECT_TRUE(At(mask, 10, 10));
  EXPECT_FALSE(At(mask, 10, mask.height - 10));
}

TEST(Svg, UnusableDrawingsSayWhyOnOneLine) {
  struct {
    const char* name;
    std::string data;
    std::string problem;  // its start
  } cases[] = {
      {"not XML", "hello <svg", "not a readable SVG file ("},
      {"cut short", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"",
       "not a readable SVG file ("},
      {"empty", "", "not a readable SVG file ("},
      {"no size", Svg("", "<rect width=\"10\" height=\"10\"/>"), "the SVG drawing has no size"},
      {"a size of zero", Svg("width=\"0\" height=\"10\"", ""), "the SVG drawing has no size"},
      {"a view box of zero", Svg("viewBox=\"0 0 0 0\"", ""), "the SVG drawing has no size"},
  };
  for (const auto& c : cases) {
    Mask mask;
    std::string problem;
    EXPECT_EQ(RasteriseSvg(c.data, kDarkIsInside, &mask, &problem), 1) << c.name;
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.name << ": " << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << c.name << ": " << problem;
    EXPECT_EQ(problem.find('\r'), std::string::npos) << c.name << ": " << problem;
  }
}
