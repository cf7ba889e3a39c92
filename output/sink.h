// Where a writer's bytes go: a stdio stream, written in large blocks, or
// memory, for callers that have no files. Writers append to the buffer and
// call SinkMaybeFlush now and then; nothing here is shared between sinks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct Sink {
  std::FILE* file = nullptr;  // none: every byte stays in buffer
  std::string buffer;
  uint64_t flushed = 0;  // bytes already handed to file
  bool failed = false;   // a write failed; later bytes are dropped
};

// The buffer is handed to the file in blocks of at least this many bytes.
constexpr size_t kSinkBlock = 1u << 16;

// Hands the buffer to the file (when there is one) and empties it.
void SinkFlush(Sink* sink);

// Flushes once the buffer has grown past a block.
inline void SinkMaybeFlush(Sink* sink) {
  if (sink->file != nullptr && sink->buffer.size() >= kSinkBlock) SinkFlush(sink);
}

// Appends text. A text of a block or more goes to the file (when there is
// one) straight after the buffer, without being copied into it.
void SinkAppend(Sink* sink, const std::string& text);

// Flushes the buffer and the file. Returns 0, or 1 when any write failed.
int SinkFinish(Sink* sink);

// Bytes written so far, buffered or not: the offset of the next byte.
inline uint64_t SinkOffset(const Sink& sink) { return sink.flushed + sink.buffer.size(); }

void AppendInt(std::string* out, int64_t v);

// Appends x in fixed notation with at most `decimals` digits after the
// point, trailing zeros and a trailing point removed ("-0" prints as "0").
// For readers that take no exponents.
void AppendDecimal(std::string* out, double x, int decimals);
