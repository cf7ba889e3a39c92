// The PNG writer of a build without cairo (the WebAssembly one).
#include <cstdio>

#include "output/png.h"

bool PngWriterBuilt() { return false; }

int WritePng(const Drawing&, const PageLayout&, double, bool, Sink*) {
  std::fputs("PNG output is not available in this build\n", stderr);
  return 1;
}
