/*
 * Draws a status line from a separate thread. StartProgress launches Paint, which holds the mutex
 * except while waiting on wake, so stage changes and text written above the line fall between
 * paintings. StopProgress sets stopping, wakes the thread and joins it before the last erase.
 */
#include "core/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kPeriod = std::chrono::milliseconds(100);

// Erases the line: back to its start, then clear to the end of the line.
const char kErase[] = "\r\033[K";

void WriteAll(int fd, const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

void Paint(Progress* p) {
  std::unique_lock<std::mutex> lock(p->mutex);
  // The predicate is tested before sleeping, so a stop set before this thread took the lock is not
  // missed.
  if (p->wake.wait_for(lock, kQuietStart, [p] { return p->stopping; })) return;
  std::string last;
  for (;;) {
    std::string line =
        ProgressLine(p->stage, p->unit, p->done.load(std::memory_order_relaxed), p->total);
    // An unchanged line is skipped unless shown was cleared, which is how WriteAboveProgress gets
    // it redrawn.
    if (!line.empty() && (line != last || !p->shown)) {
      WriteAll(p->fd, "\r" + line + "\033[K");
      p->shown = true;
      last = line;
    }
    if (p->wake.wait_for(lock, kPeriod, [p] { return p->stopping; })) return;
  }
}

}  // namespace

std::string Grouped(long long n) {
  std::string digits = std::to_string(n < 0 ? 0 : n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma precedes a digit when the digits left, itself included, are a multiple of three:
    // 12345 gets one at i = 2, giving 12,345.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string ProgressLine(const std::string& stage, const std::string& unit, long long done,
                         long long total) {
  if (unit.empty()) return stage;
  return stage + " " + Grouped(done) + " of " + Grouped(total) + " " + unit;
}

void StartProgress(Progress* p, int fd) {
  p->fd = fd;
  try {
    p->painter = std::thread(Paint, p);
  } catch (const std::system_error&) {
    // No thread to be had (a process limit, a build without threads): the
    // run goes on without its line.
  }
}

void SetProgressStage(Progress* p, const char* stage, const char* unit, long long total) {
  if (p == nullptr) return;
  std::lock_guard<std::mutex> lock(p->mutex);
  p->stage = stage;
  p->unit = unit;
  p->total = total;
  // Reset under the lock, so Paint cannot pair the new stage with the old count.
  p->done.store(0, std::memory_order_relaxed);
}

void WriteAboveProgress(Progress* p, const std::string& text) {
  if (p == nullptr || !p->painter.joinable()) {
    std::fputs(text.c_str(), stderr);
    return;
  }
  std::lock_guard<std::mutex> lock(p->mutex);
  if (p->shown) WriteAll(p->fd, kErase);
  p->shown = false;  // drawn again at the next period
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void StopProgress(Progress* p) {
  if (p == nullptr || !p->painter.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    p->stopping = true;
  }
  p->wake.notify_all();
  p->painter.join();
  // The painter has ended, so shown needs no lock here.
  if (p->shown) WriteAll(p->fd, kErase);
  p->shown = false;
}
