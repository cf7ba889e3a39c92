// stb_image's decoders, compiled once, for PNG and JPEG only and from memory
// only: a shape file is read whole before it is decoded. Shape files are
// read once, while the options are read, so the decoder's failure reason
// and the bound on its buffers need no copy per thread (which the
// WebAssembly build does not have).
#include "shapes/stb_image.h"

#include <cstdlib>

namespace {

size_t most_growth = 0;
bool growth_refused = false;

// Every buffer that grows goes through here (the inflated data, the
// gathered compressed chunks).
void* GrowImageBuffer(void* p, size_t size) {
  if (most_growth != 0 && size > most_growth) {
    growth_refused = true;
    return nullptr;
  }
  return std::realloc(p, size);
}

}  // namespace

void LimitImageGrowth(size_t most) {
  most_growth = most;
  growth_refused = false;
}

bool ImageGrowthRefused() { return growth_refused; }

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_THREAD_LOCALS
#define STBI_MALLOC(size) std::malloc(size)
#define STBI_FREE(p) std::free(p)
#define STBI_REALLOC(p, size) GrowImageBuffer(p, size)
#include <stb_image.h>
