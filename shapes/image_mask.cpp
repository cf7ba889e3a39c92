#include "shapes/image_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The least contrast with the background, of 255, that reads as a subject:
// less is the noise of a photograph or a compressed image of nothing.
constexpr int kLeastContrast = 48;

// A pixel as the background is compared with it: its colour premultiplied
// by its alpha, so that every transparent pixel is the same.
struct Premultiplied {
  int c[4];
};

Premultiplied Premultiply(const unsigned char* p) {
  Premultiplied q;
  for (int k = 0; k < 3; ++k) q.c[k] = (p[k] * p[3] + 127) / 255;
  q.c[3] = p[3];
  return q;
}

// The background: transparency when a quarter of the image's border or more
// is transparent, else the median of each component over the border's
// pixels, which a subject touches in a few places at most.
Premultiplied Background(const unsigned char* rgba, int width, int height) {
  std::vector<int> values[4];
  size_t clear = 0;
  auto add = [&](int x, int y) {
    const unsigned char* p = rgba + 4 * (static_cast<size_t>(y) * width + x);
    Premultiplied q = Premultiply(p);
    for (int k = 0; k < 4; ++k) values[k].push_back(q.c[k]);
    if (p[3] < 128) ++clear;
  };
  for (int x = 0; x < width; ++x) {
    add(x, 0);
    if (height > 1) add(x, height - 1);
  }
  for (int y = 1; y + 1 < height; ++y) {
    add(0, y);
    if (width > 1) add(width - 1, y);
  }
  if (4 * clear >= values[3].size()) return Premultiplied{{0, 0, 0, 0}};
  Premultiplied median;
  for (int k = 0; k < 4; ++k) {
    std::vector<int>& v = values[k];
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    median.c[k] = v[v.size() / 2];
  }
  return median;
}

int Contrast(const Premultiplied& a, const Premultiplied& b) {
  int most = 0;
  for (int k = 0; k < 4; ++k) most = std::max(most, std::abs(a.c[k] - b.c[k]));
  return most;
}

// Inside: the opaque pixels that differ from the background by more than
// half of the largest difference, so that the subject's anti-aliased edge
// divides halfway; nothing when no pixel differs by kLeastContrast.
// Transparency stays outside.
void MaskByContrast(const unsigned char* rgba, int width, int height, Mask* mask) {
  Premultiplied background = Background(rgba, width, height);
  size_t n = mask->inside.size();
  // Twice over the pixels rather than a buffer of their differences: the
  // decoder's memory estimate holds no room for one.
  int most = 0;
  for (size_t i = 0; i < n; ++i)
    most = std::max(most, Contrast(Premultiply(rgba + 4 * i), background));
  if (most < kLeastContrast) return;
  for (size_t i = 0; i < n; ++i)
    mask->inside[i] =
        rgba[4 * i + 3] >= 128 && 2 * Contrast(Premultiply(rgba + 4 * i), background) > most;
}

}  // namespace

void MaskPixels(const unsigned char* rgba, int width, int height, const SilhouetteRule& rule,
                Mask* mask) {
  mask->width = width;
  mask->height = height;
  mask->inside.assign(static_cast<size_t>(width) * height, 0);
  // Luminance in thousandths of the 0..255 scale; the default 0.5 divides
  // at 128, as ever.
  long limit = static_cast<long>(std::ceil(rule.threshold * 255)) * 1000;
  bool any = false;
  for (size_t i = 0; i < mask->inside.size(); ++i) {
    const unsigned char* p = rgba + 4 * i;
    bool dark = p[3] >= 128 && 299L * p[0] + 587L * p[1] + 114L * p[2] < limit;
    bool inside = dark != rule.invert;
    mask->inside[i] = inside;
    any = any || inside;
  }
  if (!any && !rule.chosen) MaskByContrast(rgba, width, height, mask);
}
