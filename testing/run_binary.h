// Test support: runs the built trimaze binary (or a reader such as gs) as a
// user would, in a scratch folder, and captures what it printed, its exit
// status and how it ended. Every run has a deadline after which it counts as
// hung and is killed; limits on memory and file size, standard error on a
// pseudo-terminal, settings of the environment and shell redirections are
// options. A run can also be started in the background, so that a test can
// interrupt it, run several at once or drive a window meanwhile.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

constexpr long kMiB = 1 << 20;  // for memory_bytes

struct RunOptions {
  // Generous enough for a sanitizer build on a slow machine; the tests of
  // hangs set their own.
  double deadline_seconds = 60;          // killed after this long, and marked hung
  long memory_bytes = 0;                 // RLIMIT_AS of the child, 0 for none
  long file_bytes = 0;                   // RLIMIT_FSIZE, SIGXFSZ ignored: writes fail instead
  bool stderr_terminal = false;          // standard error on a pseudo-terminal, captured as err
  std::vector<std::string> environment;  // "NAME=value" settings for the child
  // A shell redirection applied before the program starts, such as "2>&-"
  // (the program then runs through /bin/sh).
  std::string redirect;
};

struct RunResult {
  std::string out;    // standard output
  std::string err;    // standard error
  int status = -1;    // exit status, -1 when killed by a signal
  int signal = 0;     // the signal that ended it
  bool hung = false;  // killed at the deadline
  double seconds = 0;
};

// A run in the background.
struct BackgroundRun {
  pid_t pid = -1;          // -1 once reaped
  int out = -1, err = -1;  // capture files, or the terminal's master side for err
  bool terminal = false;
  double deadline_seconds = 0;
  double started = 0;
  std::string terminal_text;  // what the terminal received so far
};

// Starts program with args in dir (created when missing); the program name
// it sees is "trimaze" for the binary under test, program itself otherwise.
// Throws std::runtime_error when no capture file or terminal can be made.
BackgroundRun StartProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::string& dir, const RunOptions& options = {});
BackgroundRun StartTrimaze(const std::vector<std::string>& args, const std::string& dir,
                           const RunOptions& options = {});

// Waits up to timeout_seconds for the run to end, without killing it; true
// (with *result filled as by FinishRun) when it ended.
bool WaitRun(BackgroundRun* run, double timeout_seconds, RunResult* result);

// Waits for the run to end (or its deadline) and collects what it left.
RunResult FinishRun(BackgroundRun* run);

// Kills the run if it still runs and collects what it left.
RunResult StopRun(BackgroundRun* run);

// What the run has written to standard error so far.
std::string ErrSoFar(BackgroundRun* run);

// Starts and finishes in one go.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = {});
RunResult RunTrimazeBinary(const std::vector<std::string>& args, const std::string& dir,
                           const RunOptions& options = {});

// "status 1, ... stderr: ... stdout: ..." for failure messages.
std::string Describe(const RunResult& r);

// Seconds on a monotonic clock.
double Now();

// A fresh empty folder under the system's temporary folder.
std::string MakeScratchDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// The names of the files in dir ("." and ".." left out); none when it
// cannot be read.
std::set<std::string> NamesIn(const std::string& dir);

// Splits a command line on spaces (no quoting).
std::vector<std::string> SplitArgs(const std::string& line);

// Whether a program of that name is on PATH (a reader a test may use).
bool HaveTool(const char* tool);

// The parts of text between each begin and the following end, in order.
std::vector<std::string> Between(const std::string& text, const std::string& begin,
                                 const std::string& end);
