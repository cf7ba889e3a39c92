/*
 * Refuses every SVG drawing with a one-line reason, leaving the mask untouched.
 */
#include "shapes/svg_shape.h"

int RasteriseSvg(const std::string&, const SilhouetteRule&, Mask*, std::string* problem) {
  *problem = "this build reads no SVG files (use the drawing as a PNG image)";
  return 1;
}
