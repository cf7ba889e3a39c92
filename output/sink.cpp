/*
 * Collects output in a string and passes it to a stdio stream in large blocks, or keeps all of it
 * in memory when there is no stream. Write errors are remembered in the sink, so writers can go on
 * appending and learn the outcome from SinkFinish at the end.
 */
#include "output/sink.h"

#include <charconv>
#include <cstdio>

namespace {

// Hands bytes to the file; after a failed write, later bytes are dropped.
void WriteOut(Sink* sink, const std::string& bytes) {
  if (!sink->failed && !bytes.empty() &&
      std::fwrite(bytes.data(), 1, bytes.size(), sink->file) != bytes.size())
    sink->failed = true;
  // Dropped bytes are counted too, so SinkOffset keeps advancing as if the write had succeeded.
  sink->flushed += bytes.size();
}

}  // namespace

void SinkFlush(Sink* sink) {
  if (sink->file == nullptr) return;
  WriteOut(sink, sink->buffer);
  sink->buffer.clear();
}

void SinkAppend(Sink* sink, const std::string& text) {
  if (sink->file == nullptr || text.size() < kSinkBlock) {
    sink->buffer += text;
    SinkMaybeFlush(sink);
    return;
  }
  // The buffered bytes come first in the output, so they must leave before text does.
  SinkFlush(sink);
  WriteOut(sink, text);
}

int SinkFinish(Sink* sink) {
  SinkFlush(sink);
  // stdio may still hold bytes that fwrite accepted, so a full disk can show up only here. The
  // stream stays open.
  if (sink->file != nullptr && std::fflush(sink->file) != 0) sink->failed = true;
  return sink->failed ? 1 : 0;
}

void AppendInt(std::string* out, int64_t v) {
  // The longest value, the minimum int64_t, takes 20 characters; to_chars adds no terminator.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out->append(digits, end);
}

void AppendDecimal(std::string* out, double x, int decimals) {
  char digits[400];
#if defined(__cpp_lib_to_chars)
  auto result =
      std::to_chars(digits, digits + sizeof digits, x, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) {
    out->push_back('0');
    return;
  }
  char* end = result.ptr;
#else
  // Libraries without floating-point to_chars (emscripten's): the program
  // never sets a locale, so "%.*f" prints the same digits.
  int n = std::snprintf(digits, sizeof digits, "%.*f", decimals, x);
  if (n <= 0 || n >= static_cast<int>(sizeof digits)) {
    out->push_back('0');
    return;
  }
  char* end = digits + n;
#endif
  bool point = false;
  for (char* p = digits; p < end; ++p) point |= *p == '.';
  // Without a point the zeros are significant: 100 with no decimals must stay "100". With one,
  // "2.500" becomes "2.5" and "3.000" becomes "3".
  if (point) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  std::string_view text(digits, end - digits);
  // A small negative such as -0.0001 at three decimals arrives here as "-0".
  if (text == "-0") text = "0";
  out->append(text);
}
