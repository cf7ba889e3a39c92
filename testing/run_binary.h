// Test support: runs the built trimaze binary as a user would, in a scratch
// folder, and captures what it printed, its exit status and its files.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when killed by a signal
};

struct RunLimits {
  long memory_bytes = 0;  // address-space limit for the child, 0 for none
};

// Runs `binary args...` with the working directory dir (created when
// missing). The program name the child sees is "trimaze".
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& dir, const RunLimits& limits = {});

// Runs the trimaze binary under test.
RunResult RunTrimazeBinary(const std::vector<std::string>& args, const std::string& dir,
                           const RunLimits& limits = {});

// A fresh empty folder under the system's temporary folder.
std::string MakeScratchDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// All of an open file, read from its start.
std::string ReadDescriptor(int fd);

// A new file with no name, open for reading and writing, for capturing a
// child's output.
int AnonymousFile();

// Splits a command line on spaces (no quoting).
std::vector<std::string> SplitArgs(const std::string& line);
