#include "core/random.h"

#include <unistd.h>

#include <ctime>

void SeedRandom(Random* random, uint32_t seed) { random->state = seed; }

uint32_t ClockSeed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  x ^= static_cast<uint64_t>(getpid()) << 40;
  // SplitMix64's finaliser: every bit of time and process id moves about
  // half the bits of the seed.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  return static_cast<uint32_t>(x ^ (x >> 32));
}
