// Work split into parts that run side by side where the machine has threads
// to spare. Every part writes only what is its own, so the result is the
// same on any number of threads; on one (the WebAssembly build has no
// threads) the parts simply run in turn.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/cores.h"

// How many parts to split n items into: one below `minimum` items, else as
// many as there are processors, at most eight.
inline unsigned PartCount(size_t n, size_t minimum) {
  if (n < minimum) return 1;
  return std::min(8u, static_cast<unsigned>(CoreCount()));
}

// Runs work(p) for p = 0 .. parts - 1 and returns when all have finished:
// part 0 on the calling thread, the others on threads of their own. A part
// whose thread cannot be had runs on the calling thread. work must not
// throw.
template <typename Work>
void RunParts(unsigned parts, const Work& work) {
  if (parts <= 1) {
    work(0u);
    return;
  }
  std::vector<std::thread> threads;
  try {
    threads.reserve(parts - 1);
  } catch (...) {  // each emplace below tries again
  }
  for (unsigned p = 1; p < parts; ++p) {
    try {
      threads.emplace_back([&work, p] { work(p); });
    } catch (...) {  // no thread to be had: this one does the part
      work(p);
    }
  }
  work(0u);
  for (std::thread& t : threads) t.join();
}
