// Test support for the viewer: a private virtual X server (Xvfb) and shell
// commands for the X tools (xdotool, xwd) that drive and photograph the
// windows of programs started on it (StartTrimaze in testing/run_binary.h).
// Every wait has a deadline, so nothing here can hang a test.
#pragma once

#include <sys/types.h>

#include <string>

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

// Runs a shell command under a 10-second timeout and returns its standard
// output; *status (when given) receives its exit status.
std::string Shell(const std::string& command, int* status = nullptr);

void Pause(int ms);
