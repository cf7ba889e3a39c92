#include "core/random.h"

void SeedRandom(Random* random, uint32_t seed) { random->state = seed; }
