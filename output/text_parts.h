// Long runs of page text made in parts side by side: a run of items (the
// numbers of an array, the walls) is cut into blocks, blocks are formatted
// at once on several threads, each into a text and with a number cache of
// its own, and the texts go to the sink in item order. A block's text
// depends on its items alone, so the bytes are those of one thread
// formatting every item in turn.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "output/number_format.h"
#include "output/sink.h"

// Below this many items one thread formats a run.
constexpr size_t kItemsInParallel = 32768;
// Items in one part's block: a round of blocks is formatted before its texts
// are written, so this bounds the text held at once.
constexpr size_t kItemsPerBlock = 16384;

// The texts and caches of the parts, kept from one run to the next.
struct TextParts {
  std::vector<std::string> texts;
  std::vector<NumberCache> caches;
};

// Appends the texts of items [0, count) to sink in order: write(begin, end,
// out, cache) appends those of items [begin, end) to *out, using *cache for
// its numbers, and must read nothing that changes meanwhile. Throws
// std::bad_alloc when memory runs out, on this thread or on a part's.
template <typename Write>
void AppendItems(Sink* sink, size_t count, TextParts* parts, const Write& write) {
  unsigned n = PartCount(count, kItemsInParallel);
  if (parts->caches.size() < n) parts->caches.resize(n);
  if (n == 1) {
    for (size_t begin = 0; begin < count; begin += kItemsPerBlock) {
      size_t end = count - begin < kItemsPerBlock ? count : begin + kItemsPerBlock;
      write(begin, end, &sink->buffer, &parts->caches[0]);
      SinkMaybeFlush(sink);
    }
    return;
  }
  parts->texts.resize(n);
  std::vector<char> exhausted(n, 0);
  for (size_t round = 0; round < count; round += n * kItemsPerBlock) {
    RunParts(n, [&](unsigned p) {
      std::string& text = parts->texts[p];
      text.clear();
      size_t begin = round + p * kItemsPerBlock;
      if (begin >= count) return;
      size_t end = count - begin < kItemsPerBlock ? count : begin + kItemsPerBlock;
      try {
        write(begin, end, &text, &parts->caches[p]);
      } catch (const std::bad_alloc&) {
        exhausted[p] = 1;
      }
    });
    for (unsigned p = 0; p < n; ++p) {
      if (exhausted[p]) throw std::bad_alloc();
      SinkAppend(sink, parts->texts[p]);
    }
  }
}
