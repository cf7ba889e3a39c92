/*
 * Tries the affinity mask first, then the standard library's count.
 */
#include "core/cores.h"

#if !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

#include <thread>

int CoreCount() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return 1;
#else
#if defined(CPU_COUNT)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown.
  return n > 0 ? static_cast<int>(n) : 1;
#endif
}
