/*
 * Starts the trimaze binary in a forked child with its own folder, environment and limits, and
 * later collects what it left. StartWatched returns at once with a WatchedRun holding the pid, the
 * capture descriptors and the start time. FinishWatched polls that record until the child ends or
 * its deadline passes, then closes the descriptors, so it is called once for each run. RunWatched
 * does both.
 */
#include "testing/watched_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "testing/run_binary.h"

#include "testing/run_binary.h"

namespace {

// Reads what the terminal has for us without waiting.
void Drain(WatchedRun* run) {
  if (!run->terminal) return;
  char buffer[4096];
  ssize_t n;
  // Stops at -1, which a non-blocking master gives when no bytes are waiting.
  while ((n = read(run->err, buffer, sizeof buffer)) > 0)
    run->terminal_text.append(buffer, static_cast<size_t>(n));
}

std::string Quoted(const std::string& word) {
  std::string text = "'";
  // a'b becomes 'a'\''b', which the shell reads back as one word.
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

WatchedRun StartWatched(const std::vector<std::string>& args, const std::string& dir,
                        const WatchOptions& options) {
  mkdir(dir.c_str(), 0755);
  WatchedRun run;
  run.deadline_seconds = options.deadline_seconds;
  run.out = AnonymousFile();
  int terminal = -1;
  if (options.stderr_terminal) {
    run.err = posix_openpt(O_RDWR | O_NOCTTY);
    if (run.err < 0 || grantpt(run.err) != 0 || unlockpt(run.err) != 0)
      throw std::runtime_error("no pseudo-terminal");
    terminal = open(ptsname(run.err), O_RDWR | O_NOCTTY);
    if (terminal < 0) throw std::runtime_error("cannot open the terminal side");
    // Without this, Drain would wait for output in FinishWatched and the deadline would not be
    // checked while the child is silent.
    fcntl(run.err, F_SETFL, O_NONBLOCK);
    run.terminal = true;
  } else {
    run.err = AnonymousFile();
  }
  run.started = Now();
  run.pid = fork();
  if (run.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(run.out, 1);
    dup2(terminal >= 0 ? terminal : run.err, 2);
    for (const std::string& setting : options.environment) {
      // "A=b=c" splits at the first equals sign, into A and b=c.
      size_t equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    if (options.memory_bytes > 0) {
      // Set in the child, so the test process keeps its own limits.
      rlimit rl{static_cast<rlim_t>(options.memory_bytes),
                static_cast<rlim_t>(options.memory_bytes)};
      setrlimit(RLIMIT_AS, &rl);
    }
    if (options.file_bytes > 0) {
      // Writes beyond the limit then fail with an error; by default the signal would kill the
      // program.
      signal(SIGXFSZ, SIG_IGN);
      rlimit rl{static_cast<rlim_t>(options.file_bytes), static_cast<rlim_t>(options.file_bytes)};
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    std::vector<std::string> words;
    std::string program = TRIMAZE_BINARY;
    if (options.redirect.empty()) {
      words.push_back("trimaze");
      words.insert(words.end(), args.begin(), args.end());
    } else {
      std::string line = "exec -a trimaze " + Quoted(program);
      for (const std::string& a : args) line += " " + Quoted(a);
      // The redirection is left unquoted so that the shell applies it, while the arguments are
      // quoted and arrive unchanged.
      words = {"sh", "-c", line + " " + options.redirect};
      program = "/bin/bash";
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // 127 is also what a shell gives for a command it cannot find.
    _exit(127);
  }
  if (terminal >= 0) close(terminal);
  return run;
}

WatchResult FinishWatched(WatchedRun* run) {
  WatchResult result;
  int wstatus = 0;
  for (;;) {
    // Emptied on each pass, since a child blocks once the terminal's buffer is full.
    Drain(run);
    pid_t done = waitpid(run->pid, &wstatus, WNOHANG);
    if (done == run->pid) break;
    if (Now() - run->started > run->deadline_seconds) {
      kill(run->pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait ends soon, and it leaves no zombie.
      waitpid(run->pid, &wstatus, 0);
      result.hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.seconds = Now() - run->started;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  // Text written after the last pass is still waiting in the terminal.
  Drain(run);
  result.out = ReadDescriptor(run->out);
  result.err = run->terminal ? run->terminal_text : ReadDescriptor(run->err);
  close(run->out);
  close(run->err);
  run->pid = -1;
  return result;
}

WatchResult RunWatched(const std::vector<std::string>& args, const std::string& dir,
                       const WatchOptions& options) {
  WatchedRun run = StartWatched(args, dir, options);
  return FinishWatched(&run);
}

std::string Describe(const WatchResult& r) {
  std::string text = "status " + std::to_string(r.status);
  if (r.signal != 0) text += ", killed by signal " + std::to_string(r.signal);
  if (r.hung) text += ", hung";
  text += ", " + std::to_string(r.seconds) + " s\nstderr:\n" + r.err.substr(0, 2000) +
          "\nstdout:\n" + r.out.substr(0, 500);
  return text;
}
