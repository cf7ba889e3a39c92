/*
 * Two per-thread pointers decide where messages go: StartCapture sets both once the memory stream
 * is open, and FinishCapture clears them. In between, MessageStream returns that stream and
 * MarkMessages records byte offsets into its text.
 */
#include "core/messages.h"

#include <cstdlib>
#include <new>

#include "core/per_thread.h"

namespace {
TRIMAZE_PER_THREAD std::FILE* current = nullptr;
TRIMAZE_PER_THREAD MessageCapture* capturing = nullptr;
}  // namespace

std::FILE* MessageStream() { return current != nullptr ? current : stderr; }

int StartCapture(MessageCapture* capture) {
  *capture = MessageCapture{};
  capture->stream = open_memstream(&capture->data, &capture->size);
  if (capture->stream == nullptr) return 1;
  current = capture->stream;
  capturing = capture;
  return 0;
}

void MarkMessages(bool failed) {
  // open_memstream updates size only on a flush or close; without the flush the mark would hold an
  // old length.
  if (capturing == nullptr || std::fflush(capturing->stream) != 0) return;
  try {
    capturing->marks.push_back(MessageMark{capturing->size, failed});
  } catch (const std::bad_alloc&) {
    // The marks only tell warnings from failures: without this one, the
    // messages count with the next stage's.
  }
}

std::string FinishCapture(MessageCapture* capture, std::vector<MessageMark>* marks) {
  std::string text;
  if (capture->stream == nullptr) return text;
  current = nullptr;
  capturing = nullptr;
  if (marks != nullptr) marks->swap(capture->marks);
  // fclose brings data and size up to date before the copy.
  if (std::fclose(capture->stream) == 0 && capture->data != nullptr)
    text.assign(capture->data, capture->size);
  std::free(capture->data);
  *capture = MessageCapture{};
  return text;
}
