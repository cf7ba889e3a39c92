#include "shapes/svg_shape.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shapes/image_mask.h"

namespace {

// librsvg, loaded when the first SVG outline is read: linked with the
// program, it and the libraries it brings would double the start-up time of
// every run, most of which never read an SVG file.
struct Rsvg {
  decltype(&rsvg_handle_new_from_data) new_from_data;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) size_in_pixels;
  decltype(&rsvg_handle_get_intrinsic_dimensions) dimensions;
  decltype(&rsvg_handle_render_document) render;
  decltype(&g_object_unref) unref;
  decltype(&g_error_free) error_free;
};

template <typename F>
bool Find(void* library, const char* name, F* f) {
  *f = reinterpret_cast<F>(dlsym(library, name));
  return *f != nullptr;
}

// The library's functions, or null when it cannot be loaded. Loaded once
// and kept for the process's life, as its types are registered for it.
const Rsvg* LoadRsvg() {
  static const Rsvg* const loaded = []() -> const Rsvg* {
    void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Rsvg rsvg;
    bool found = Find(library, "rsvg_handle_new_from_data", &rsvg.new_from_data) &&
                 Find(library, "rsvg_handle_get_intrinsic_size_in_pixels", &rsvg.size_in_pixels) &&
                 Find(library, "rsvg_handle_get_intrinsic_dimensions", &rsvg.dimensions) &&
                 Find(library, "rsvg_handle_render_document", &rsvg.render) &&
                 Find(library, "g_object_unref", &rsvg.unref) &&
                 Find(library, "g_error_free", &rsvg.error_free);
    return found ? &rsvg : nullptr;
  }();
  return loaded;
}

// A library's message on one line, for ours.
std::string OneLine(const GError* error, const char* otherwise) {
  std::string text = error != nullptr ? error->message : otherwise;
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int RasteriseSvg(const std::string& data, Mask* mask, std::string* problem) {
  const Rsvg* rsvg = LoadRsvg();
  if (rsvg == nullptr) {
    *problem = "SVG outlines need librsvg (librsvg-2.so.2), which can not be loaded";
    return 1;
  }
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg->new_from_data(reinterpret_cast<const guint8*>(data.data()), data.size(), &error);
  if (handle == nullptr) {
    *problem = "not a readable SVG file (" + OneLine(error, "unknown error") + ")";
    if (error != nullptr) rsvg->error_free(error);
    return 1;
  }
  double width = 0, height = 0;
  if (!rsvg->size_in_pixels(handle, &width, &height)) {
    gboolean has_width, has_height, has_viewbox;
    RsvgLength w, h;
    RsvgRectangle viewbox;
    rsvg->dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox,
                                         &viewbox);
    if (has_viewbox) {
      width = viewbox.width;
      height = viewbox.height;
    }
  }
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
    rsvg->unref(handle);
    *problem = "the SVG drawing has no size";
    return 1;
  }
  double scale = kSvgPixels / std::fmax(width, height);
  int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport = {0, 0, static_cast<double>(w), static_cast<double>(h)};
  bool drawn = rsvg->render(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  rsvg->unref(handle);
  if (!drawn || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    *problem = "the SVG drawing could not be rendered (" + OneLine(error, "out of memory") + ")";
    if (error != nullptr) rsvg->error_free(error);
    cairo_surface_destroy(surface);
    return 1;
  }
  cairo_surface_flush(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  mask->width = w;
  mask->height = h;
  mask->inside.assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t p = row[x];
      unsigned a = p >> 24;
      // Premultiplied: the colour's own values are the stored ones over alpha.
      unsigned r = a ? ((p >> 16) & 255) * 255 / a : 0;
      unsigned g = a ? ((p >> 8) & 255) * 255 / a : 0;
      unsigned b = a ? (p & 255) * 255 / a : 0;
      mask->inside[static_cast<size_t>(y) * w + x] = DarkAndOpaque(r, g, b, a);
    }
  }
  cairo_surface_destroy(surface);
  return 0;
}
