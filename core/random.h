// The program's only source of randomness: a 32-bit linear congruential
// generator, so that a seed and a command line always give the same maze.
// A generator is a plain value owned by one maze's run; runs made at once
// each have their own.
#pragma once

#include <cstdint>

struct Random {
  uint32_t state = 0;
};

void SeedRandom(Random* random, uint32_t seed);

// The next value in 0..32767.
int NextRandom(Random* random);
