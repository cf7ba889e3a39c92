// Test support for the viewer: a private virtual X server (Xvfb), programs
// started on it without waiting for them, and shell commands for the X tools
// (xdotool, xwd) that drive and photograph their windows. Every wait has a
// deadline, so nothing here can hang a test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct XServer {
  pid_t pid = -1;
  std::string display;  // ":N"
};

// Starts Xvfb (1280x1024x24, GLX) on a display number the server picks
// itself, so tests running side by side never collide; waits until it
// accepts connections and points DISPLAY at it. Returns 0, or 1 with the
// reason in *why (nothing runs then).
int StartXServer(XServer* server, std::string* why);

// Terminates the server and reaps it.
void StopXServer(XServer* server);

struct Child {
  pid_t pid = -1;  // -1 once reaped
  std::string out_path;
  std::string err_path;
};

// Starts binary with args (argv[0] "trimaze") in dir, standard output and
// error going to dir/viewer.out and dir/viewer.err, with Mesa's software
// renderer and without leak checking in sanitizer builds. Returns 0, or 1
// when fork fails.
int StartChild(const std::string& binary, const std::vector<std::string>& args,
               const std::string& dir, Child* child);

// Waits up to timeout_ms for the child to end; true (with *status, -1 after
// a signal) when it did.
bool WaitChild(Child* child, int timeout_ms, int* status);

// Kills the child if it still runs and reaps it.
void KillChild(Child* child);

// Runs a shell command under a 10-second timeout and returns its standard
// output; *status (when given) receives its exit status.
std::string Shell(const std::string& command, int* status = nullptr);

void Pause(int ms);
