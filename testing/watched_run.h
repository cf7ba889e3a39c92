// Test support: runs the built trimaze binary under watch, for the tests of
// what happens around a run: a deadline after which it counts as hung,
// limits on memory and file size, standard streams closed or on a
// pseudo-terminal, and runs started in the background so that a test can
// interrupt them or run several at once.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct WatchOptions {
  double deadline_seconds = 20;          // killed after this long, and marked hung
  long memory_bytes = 0;                 // RLIMIT_AS of the child, 0 for none
  long file_bytes = 0;                   // RLIMIT_FSIZE, SIGXFSZ ignored: writes fail instead
  bool stderr_terminal = false;          // standard error on a pseudo-terminal, captured as err
  std::vector<std::string> environment;  // "NAME=value" settings for the child
  // A shell redirection applied before the program starts, such as "2>&-"
  // (the program then runs through /bin/sh).
  std::string redirect;
};

struct WatchedRun {
  pid_t pid = -1;
  int out = -1, err = -1;  // capture files, or the terminal's master side for err
  bool terminal = false;
  double deadline_seconds = 0;
  double started = 0;
  std::string terminal_text;  // what the terminal received so far
};

struct WatchResult {
  std::string out, err;
  int status = -1;    // exit status, -1 when killed by a signal
  int signal = 0;     // the signal that ended it
  bool hung = false;  // killed at the deadline
  double seconds = 0;
};

// Starts trimaze with args in dir (created when missing).
WatchedRun StartWatched(const std::vector<std::string>& args, const std::string& dir,
                        const WatchOptions& options = {});

// Waits for the run to end (or its deadline) and collects what it left.
WatchResult FinishWatched(WatchedRun* run);

// Starts and finishes in one go.
WatchResult RunWatched(const std::vector<std::string>& args, const std::string& dir,
                       const WatchOptions& options = {});

// "status 1, ... stderr: ... stdout: ..." for failure messages.
std::string Describe(const WatchResult& r);

// Seconds on a monotonic clock.
double Now();
