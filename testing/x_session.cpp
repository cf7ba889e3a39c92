/*
 * Starts a private Xvfb server for tests, runs shell commands with a time limit and stops the
 * server again. StartXServer succeeds only once the server has reported its display number, and
 * then sets DISPLAY for this process, so programs started afterwards, by Shell or otherwise, use
 * that server.
 */
#include "testing/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kServerStartMs = 10000;

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int StartXServer(XServer* server, std::string* why) {
  int ready[2];
  if (pipe(ready) != 0) {
    *why = "pipe failed";
    return 1;
  }
  pid_t pid = fork();
  if (pid < 0) {
    *why = "fork failed";
    return 1;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server outlives a crashed test
    close(ready[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Xvfb writes the display number it chose to this descriptor once it
    // accepts connections.
    std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "+extension",
           "GLX", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 if the server dies, instead of waiting out
  // the deadline.
  close(ready[1]);
  std::string number;
  long long deadline = NowMs() + kServerStartMs;
  // The number may arrive in pieces, so only a newline marks it complete; 99 and a newline become
  // ":99".
  while (number.empty() || number.back() != '\n') {
    long long left = deadline - NowMs();
    pollfd p = {ready[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char c;
    if (read(ready[0], &c, 1) != 1) break;  // the server died before it was ready
    number += c;
  }
  close(ready[0]);
  if (number.empty() || number.back() != '\n') {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    *why = "Xvfb could not be started (is it installed?)";
    return 1;
  }
  number.pop_back();
  server->pid = pid;
  server->display = ":" + number;
  setenv("DISPLAY", server->display.c_str(), 1);
  return 0;
}

void StopXServer(XServer* server) {
  if (server->pid <= 0) return;
  kill(server->pid, SIGTERM);
  int status;
  // Allows about 2 seconds, 200 polls of 10 ms. A poll that reaps the child makes the waitpid
  // after the loop return -1, so SIGKILL is sent only to a server still running.
  for (int i = 0; i < 200 && waitpid(server->pid, &status, WNOHANG) == 0; ++i) Pause(10);
  if (waitpid(server->pid, &status, WNOHANG) == 0) {
    kill(server->pid, SIGKILL);
    waitpid(server->pid, &status, 0);
  }
  server->pid = -1;
}

std::string Shell(const std::string& command, int* status) {
  std::string text;
  // Standard error is not captured, and a command stopped by timeout gives status 124.
  std::FILE* pipe = popen(("timeout 10 " + command).c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return text;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int wstatus = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
