// The status line of a long run: the stage and how far it got, on a
// terminal, rewritten in place at most ten times a second and erased at the
// end. Nothing appears during the first half second, so short runs show
// nothing. A thread of its own draws the line; the work only stores its
// count, which costs a plain store per step.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct Progress {
  std::atomic<long long> done{0};  // steps of the stage done so far
  // Written under mutex by the stage, read by the drawing thread.
  std::mutex mutex;
  std::string stage;  // "triangulating"
  std::string unit;   // "points"; empty for a stage without a count
  long long total = 0;
  bool stopping = false;
  std::condition_variable wake;
  std::thread painter;
  int fd = -1;
  bool shown = false;  // a line is on the terminal
};

// Starts drawing on descriptor fd, which should be a terminal.
void StartProgress(Progress* p, int fd);

// Names the stage now under way, with its count of steps when unit is given.
// p may be none (no progress wanted), here and below.
void SetProgressStage(Progress* p, const char* stage, const char* unit = "", long long total = 0);

// Records that done steps of the stage are done.
inline void SetProgress(Progress* p, long long done) {
  if (p != nullptr) p->done.store(done, std::memory_order_relaxed);
}

// Writes text (whole lines) to standard error, erasing the line first so
// that the text starts a line of its own; the line is drawn again after it.
// With p none, or not drawing, the text is written as it is.
void WriteAboveProgress(Progress* p, const std::string& text);

// Stops drawing and erases the line; the terminal is as before. Safe to
// call more than once.
void StopProgress(Progress* p);

// n in digits grouped by three with commas: "1,000,000" (0 for below 0).
std::string Grouped(long long n);

// The line for a stage: "triangulating 412,000 of 1,000,000 points".
std::string ProgressLine(const std::string& stage, const std::string& unit, long long done,
                         long long total);
