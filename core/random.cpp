#include "core/random.h"

void SeedRandom(Random* random, uint32_t seed) { random->state = seed; }

int NextRandom(Random* random) {
  random->state = random->state * 214013u + 2531011u;  // wraps modulo 2^32
  return static_cast<int>((random->state >> 16) & 0x7FFF);
}
