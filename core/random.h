// The program's only source of randomness: a 32-bit linear congruential
// generator, so that a seed and a command line always give the same maze.
#pragma once

#include <cstdint>

void SeedRandom(uint32_t seed);

// The next value in 0..32767.
int NextRandom();
