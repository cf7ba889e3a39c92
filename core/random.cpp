#include "core/random.h"

namespace {
uint32_t state = 0;
}

void SeedRandom(uint32_t seed) { state = seed; }

int NextRandom() {
  state = state * 214013u + 2531011u;  // wraps modulo 2^32
  return static_cast<int>((state >> 16) & 0x7FFF);
}
