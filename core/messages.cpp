/*
 * Keeps one stream pointer per thread, null meaning standard error; a capture points it at a
 * memory stream until finished.
 */
#include "core/messages.h"

#include <cstdlib>

#include "core/per_thread.h"

namespace {
TRIMAZE_PER_THREAD std::FILE* current = nullptr;
}

std::FILE* MessageStream() { return current != nullptr ? current : stderr; }

int StartCapture(MessageCapture* capture) {
  *capture = MessageCapture{};
  capture->stream = open_memstream(&capture->data, &capture->size);
  if (capture->stream == nullptr) return 1;
  current = capture->stream;
  return 0;
}

std::string FinishCapture(MessageCapture* capture) {
  std::string text;
  if (capture->stream == nullptr) return text;
  current = nullptr;
  // Closing flushes the stream and settles data and size, so it must precede the copy.
  if (std::fclose(capture->stream) == 0 && capture->data != nullptr)
    text.assign(capture->data, capture->size);
  std::free(capture->data);
  *capture = MessageCapture{};
  return text;
}
