/*
 * Forks a program with its output turned to unnamed files or a pseudo-terminal, polls it until it
 * ends or its time is up, and gathers what it wrote. StartProgram hands back a BackgroundRun
 * holding the pid and the descriptors; WaitRun and StopRun pass it to Collect once the child is
 * reaped, which closes the descriptors and sets them and the pid to -1, so a run's output is
 * collected once. Capture files can be reread from the start at any time, but terminal output is
 * gone once read and so gathers in terminal_text. The remaining functions are small helpers for
 * files, folders and text.
 */
#include "testing/run_binary.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// All of a capture file, read from its start. pread leaves the offset that
// the child shares alone, so a run still writing loses nothing.
std::string ReadDescriptor(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n;
  // The text's length so far doubles as the offset of the next read.
  while ((n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
    text.append(buffer, static_cast<size_t>(n));
  return text;
}

// A new file with no name, open for reading and writing.
int AnonymousFile() {
  char name[] = "/tmp/trimaze-capture-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // The open descriptors, the child's copies included, keep the file alive; its space is freed
  // when the last one closes, even if the test crashes.
  unlink(name);
  return fd;
}

// Reads what the terminal has for us without waiting.
void Drain(BackgroundRun* run) {
  if (!run->terminal) return;
  char buffer[4096];
  ssize_t n;
  while ((n = read(run->err, buffer, sizeof buffer)) > 0)
    run->terminal_text.append(buffer, static_cast<size_t>(n));
}

// Makes a word safe from the shell's expansion by single quotes. A quote inside closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
  std::string text = "'";
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

void Limit(int resource, long bytes) {
  // Soft and hard limit are set alike, so an unprivileged child cannot raise its own limit again.
  rlimit rl{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &rl);
}

// Reaps the run after waitpid reported wstatus and collects its output.
RunResult Collect(BackgroundRun* run, int wstatus) {
  RunResult result;
  result.seconds = Now() - run->started;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  // Picks up what the child wrote between the last poll and its end, before the descriptor is
  // closed below.
  Drain(run);
  result.out = ReadDescriptor(run->out);
  result.err = run->terminal ? run->terminal_text : ReadDescriptor(run->err);
  close(run->out);
  close(run->err);
  run->out = run->err = -1;
  run->pid = -1;
  return result;
}

}  // namespace

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

BackgroundRun StartProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::string& dir, const RunOptions& options) {
  // The result goes unchecked because the folder may exist already; one that cannot be entered
  // shows later as exit status 127, from the child's chdir.
  mkdir(dir.c_str(), 0755);
  BackgroundRun run;
  run.deadline_seconds = options.deadline_seconds;
  run.out = AnonymousFile();
  int terminal = -1;
  if (options.stderr_terminal) {
    run.err = posix_openpt(O_RDWR | O_NOCTTY);
    if (run.err < 0 || grantpt(run.err) != 0 || unlockpt(run.err) != 0)
      throw std::runtime_error("no pseudo-terminal");
    terminal = open(ptsname(run.err), O_RDWR | O_NOCTTY);
    if (terminal < 0) throw std::runtime_error("cannot open the terminal side");
    // Drain reads until nothing is left, so without O_NONBLOCK it would hang on a silent terminal.
    fcntl(run.err, F_SETFL, O_NONBLOCK);
    run.terminal = true;
  } else {
    run.err = AnonymousFile();
  }
  const std::string name = program == TRIMAZE_BINARY ? "trimaze" : program;
  run.started = Now();
  run.pid = fork();
  if (run.pid < 0) throw std::runtime_error("fork failed");
  if (run.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing outlives a crashed test
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(run.out, 1);
    dup2(terminal >= 0 ? terminal : run.err, 2);
    for (const std::string& setting : options.environment) {
      // Splits at the first equals sign, so a value may contain more of them: A=b=c sets A to b=c.
      size_t equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    if (options.memory_bytes > 0) Limit(RLIMIT_AS, options.memory_bytes);
    if (options.file_bytes > 0) {
      // An ignored signal stays ignored across execv, so the program sees a failed write rather
      // than being killed.
      signal(SIGXFSZ, SIG_IGN);
      Limit(RLIMIT_FSIZE, options.file_bytes);
    }
    std::vector<std::string> words;
    std::string path = program;
    if (options.redirect.empty()) {
      words.push_back(name);
      words.insert(words.end(), args.begin(), args.end());
    } else {
      // exec replaces the shell, so the pid that is waited for and killed is the program's own;
      // -a, a bash extension, sets the name it sees.
      std::string line = "exec -a " + Quoted(name) + " " + Quoted(program);
      for (const std::string& a : args) line += " " + Quoted(a);
      words = {"sh", "-c", line + " " + options.redirect};
      path = "/bin/bash";
    }
    std::vector<char*> argv;
    // These pointers reach into words, which must not change from here to execv.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // Only the child needs the terminal side from here on; the parent reads through the master.
  if (terminal >= 0) close(terminal);
  return run;
}

BackgroundRun StartTrimaze(const std::vector<std::string>& args, const std::string& dir,
                           const RunOptions& options) {
  return StartProgram(TRIMAZE_BINARY, args, dir, options);
}

// Polls every 2 ms. Draining on each round keeps a talkative child from blocking on a full
// terminal buffer. The child is checked before the clock, so even a zero or negative timeout
// notices a run that has already ended.
bool WaitRun(BackgroundRun* run, double timeout_seconds, RunResult* result) {
  if (run->pid <= 0) return false;
  double until = Now() + timeout_seconds;
  for (;;) {
    Drain(run);
    int wstatus = 0;
    if (waitpid(run->pid, &wstatus, WNOHANG) == run->pid) {
      *result = Collect(run, wstatus);
      return true;
    }
    if (Now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

RunResult FinishRun(BackgroundRun* run) {
  RunResult result;
  // The deadline counts from the start of the run, not from this call: with 60 s allowed and 45 s
  // gone, 15 s are left to wait.
  if (WaitRun(run, run->started + run->deadline_seconds - Now(), &result)) return result;
  result = StopRun(run);
  result.hung = true;
  return result;
}

RunResult StopRun(BackgroundRun* run) {
  // A reaped run has pid -1, which kill would take as every process it may signal.
  if (run->pid <= 0) return RunResult{};
  kill(run->pid, SIGKILL);
  int wstatus = 0;
  // If the child had already ended by itself, it was still unreaped, so the kill changes nothing
  // and its own exit status is collected.
  waitpid(run->pid, &wstatus, 0);
  return Collect(run, wstatus);
}

std::string ErrSoFar(BackgroundRun* run) {
  Drain(run);
  return run->terminal ? run->terminal_text : ReadDescriptor(run->err);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options) {
  BackgroundRun run = StartProgram(program, args, dir, options);
  return FinishRun(&run);
}

RunResult RunTrimazeBinary(const std::vector<std::string>& args, const std::string& dir,
                           const RunOptions& options) {
  return RunProgram(TRIMAZE_BINARY, args, dir, options);
}

// Output is cut to 2000 characters of standard error and 500 of standard output, to keep failure
// messages readable.
std::string Describe(const RunResult& r) {
  std::string text = "status " + std::to_string(r.status);
  if (r.signal != 0) text += ", killed by signal " + std::to_string(r.signal);
  if (r.hung) text += ", hung";
  text += ", " + std::to_string(r.seconds) + " s\nstderr:\n" + r.err.substr(0, 2000) +
          "\nstdout:\n" + r.out.substr(0, 500);
  return text;
}

std::string MakeScratchDir() {
  char name[] = "/tmp/trimaze-test-XXXXXX";
  if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  return name;
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

std::vector<std::string> SplitArgs(const std::string& line) {
  std::vector<std::string> args;
  std::istringstream in(line);
  std::string word;
  while (in >> word) args.push_back(word);
  return args;
}

bool HaveTool(const char* tool) {
  // command is built into the shell, hence std::system; its exit status is 0 when the name is
  // found.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// With [ and ] as marks, a[b]c[d] gives b and d. The search resumes after each end mark, and a
// begin without an end is dropped.
std::vector<std::string> Between(const std::string& text, const std::string& begin,
                                 const std::string& end) {
  std::vector<std::string> parts;
  for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at)) {
    at += begin.size();
    size_t stop = text.find(end, at);
    if (stop == std::string::npos) break;
    parts.push_back(text.substr(at, stop - at));
    at = stop + end.size();
  }
  return parts;
}
