// Where the stages' messages (warnings and failures) go. A run that makes
// one maze sends them to standard error as they come. A book makes many
// mazes at once, one per thread, and collects each maze's messages apart,
// so that they come out whole, in maze order and marked with the maze's
// seed whatever the number of threads. The stream is the calling thread's
// own: every thread starts on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The calling thread's message stream.
std::FILE* MessageStream();

// Where the messages of a stage end among those gathered, and whether that
// stage failed (its messages are failures) or went on (they are warnings).
struct MessageMark {
  size_t end;
  bool failed;
};

// Messages of the calling thread gathered in memory while it is active.
struct MessageCapture {
  std::FILE* stream = nullptr;
  char* data = nullptr;
  size_t size = 0;
  std::vector<MessageMark> marks;
};

// Sends the calling thread's messages into *capture until FinishCapture.
// Returns 0, or 1 when memory is exhausted (messages then stay on standard
// error).
int StartCapture(MessageCapture* capture);

// Marks the messages the calling thread gathered since its last mark as
// those of a stage that failed, or of one that went on. Does nothing unless
// the thread is gathering them (a run of one maze writes them as they come).
void MarkMessages(bool failed);

// Returns the messages gathered, with the marks made in them when marks is
// not none, and sends the thread's messages to standard error again.
std::string FinishCapture(MessageCapture* capture, std::vector<MessageMark>* marks = nullptr);
