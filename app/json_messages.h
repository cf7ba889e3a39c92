// With --stats=json standard error carries JSON objects only, one a line:
// the statistics, and each line of the run's warnings and failures as
// {"maze": K, "seed": S, "warning": "..."} or {"maze": K, "seed": S,
// "error": "..."}, so that the stream parses as JSON Lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/progress.h"

// The objects of the lines of messages, each with its newline: a line
// among the messages of a stage marked failed, or after the last mark, is
// an error, the others warnings. number (from 1) and seed name the maze;
// number 0 names none, for the messages of a book's files. Bytes that are
// not UTF-8 become U+FFFD.
std::string JsonMessages(const std::string& messages, const std::vector<MessageMark>& marks,
                         int number, uint32_t seed);

// While it lives, with json, the calling thread's messages are gathered; at
// its end they go to standard error (above the progress line, which may be
// none) as the objects of JsonMessages for number and seed. Without json it
// does nothing, and messages go out as they come.
class JsonMessageScope {
 public:
  JsonMessageScope(bool json, int number, uint32_t seed, Progress* progress);
  ~JsonMessageScope();
  JsonMessageScope(const JsonMessageScope&) = delete;
  JsonMessageScope& operator=(const JsonMessageScope&) = delete;

 private:
  int number_;
  uint32_t seed_;
  Progress* progress_;
  MessageCapture capture_;
};
