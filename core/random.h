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

// A seed for a run that names none: the time in nanoseconds mixed with the
// process id, so that runs in the same second, or started side by side,
// get different mazes.
uint32_t ClockSeed();

// The generator's step: state * multiplier + increment, wrapping modulo 2^32.
constexpr uint32_t kRandomMultiplier = 214013u;
constexpr uint32_t kRandomIncrement = 2531011u;

// The next value in 0..32767. Inline: the maze draws tens of millions of
// values, and a call keeps the state in memory between them.
inline int NextRandom(Random* random) {
  random->state = random->state * kRandomMultiplier + kRandomIncrement;
  return static_cast<int>((random->state >> 16) & 0x7FFF);
}

// The next two values, as two calls of NextRandom give them. Both states are
// stepped from the current one (two steps at once for the second), so the
// second need not wait for the first.
inline void NextRandomPair(Random* random, int* first, int* second) {
  constexpr uint32_t kTwoStepMultiplier = kRandomMultiplier * kRandomMultiplier;
  constexpr uint32_t kTwoStepIncrement = kRandomIncrement * kRandomMultiplier + kRandomIncrement;
  uint32_t s = random->state;
  uint32_t s1 = s * kRandomMultiplier + kRandomIncrement;
  uint32_t s2 = s * kTwoStepMultiplier + kTwoStepIncrement;
  random->state = s2;
  *first = static_cast<int>((s1 >> 16) & 0x7FFF);
  *second = static_cast<int>((s2 >> 16) & 0x7FFF);
}
