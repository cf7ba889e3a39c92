// A benchmark's warning when it was not built for timing: figures from a
// build with assertions or without optimisation say little.
#pragma once

#include <cstdio>
#include <cstring>

inline void WarnUnlessReleaseBuild() {
#ifndef NDEBUG
  std::printf(
      "WARNING: assertions are enabled (NDEBUG not defined); timings are not representative\n");
#endif
#ifdef TRIMAZE_BUILD_TYPE
  if (std::strcmp(TRIMAZE_BUILD_TYPE, "Release") != 0)
    std::printf("WARNING: built as '%s', not Release; timings are not representative\n",
                TRIMAZE_BUILD_TYPE);
#endif
}
