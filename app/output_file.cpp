#include "app/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/standard_streams.h"

namespace {

// The temporary files being written, for the signal handler: it may only
// read plain memory, so the paths are fixed buffers, filled before a slot is
// marked in use.
constexpr int kSlots = 2;
char temporary_paths[kSlots][PATH_MAX + 32];
volatile std::sig_atomic_t temporary_used[kSlots];

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RemoveTemporariesAndDie(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (temporary_used[i]) unlink(temporary_paths[i]);
  std::signal(sig, SIG_DFL);
  raise(sig);
}

// The descriptor a name such as /dev/stdout or /dev/fd/3 stands for, or -1.
// Such a name is written through a copy of the descriptor, so that a page
// sent to a redirected standard output lands where the shell sent it
// (appended after ">>", for one), not over the file behind it.
int InheritedDescriptor(const char* name) {
  if (std::strcmp(name, "/dev/stdout") == 0) return 1;
  if (std::strcmp(name, "/dev/stderr") == 0) return 2;
  const char* digits = nullptr;
  if (std::strncmp(name, "/dev/fd/", 8) == 0) digits = name + 8;
  if (std::strncmp(name, "/proc/self/fd/", 14) == 0) digits = name + 14;
  if (digits == nullptr || *digits < '0' || *digits > '9') return -1;
  char* end = nullptr;
  long fd = std::strtol(digits, &end, 10);
  return *end == '\0' && fd <= INT_MAX ? static_cast<int>(fd) : -1;
}

int CannotCreate(const char* name) {
  std::printf("Can not create %s\n", name);
  return 1;
}

int ErrorWriting(const char* name) {
  std::fprintf(stderr, "Error writing %s\n", name != nullptr ? name : "standard output");
  return 1;
}

// Starts a replacement for the regular file name: a temporary file beside
// the file a symbolic link leads to, with that file's permissions. Returns
// its descriptor and fills slot and page->target, or -1 when the folder
// takes no new file.
int StartReplacement(const char* name, int slot, PageWriter* page) {
  char target[PATH_MAX];
  if (realpath(name, target) == nullptr) return -1;
  std::string path = target;
  size_t slash = path.rfind('/');
  std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  if (temp.size() >= sizeof temporary_paths[slot]) return -1;
  std::memcpy(temporary_paths[slot], temp.c_str(), temp.size() + 1);
  // Marked before it exists, so that an interrupt cannot leave it behind.
  temporary_used[slot] = 1;
  int fd = mkstemp(temporary_paths[slot]);
  if (fd < 0) {
    temporary_used[slot] = 0;
    return -1;
  }
  // The owner too, where the user may give it away (root may); otherwise
  // the file is the user's own, which is as good.
  struct stat st;
  if (stat(target, &st) == 0) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
    fchmod(fd, st.st_mode & 07777);
  }
  page->target = path;
  page->temporary = slot;
  return fd;
}

void DropTemporary(PageWriter* page) {
  if (page->temporary < 0) return;
  unlink(temporary_paths[page->temporary]);
  temporary_used[page->temporary] = 0;
  page->temporary = -1;
}

}  // namespace

int OpenOutputFile(const char* name, OutputFile* out) {
  *out = OutputFile{};
  out->name = name;
  int inherited = InheritedDescriptor(name);
  if (inherited >= 0) {
    if (inherited <= 2 && ClosedAtStart(inherited)) return CannotCreate(name);
    out->fd = fcntl(inherited, F_DUPFD_CLOEXEC, 3);
    return out->fd < 0 ? CannotCreate(name) : 0;
  }
  // Write-only: opened for reading as well, a FIFO or a pipe behind a path
  // would never see its reader leave.
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return CannotCreate(name);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    close(fd);
    out->replace = true;
    return 0;
  }
  out->fd = fd;
  return 0;
}

void CloseOutputFile(OutputFile* out) {
  if (out->fd >= 0) close(out->fd);
  *out = OutputFile{};
}

void CloseOutputFiles(std::vector<OutputFile>* files) {
  for (OutputFile& f : *files) CloseOutputFile(&f);
  files->clear();
}

void CloseOutputs(RunConfig* config) {
  CloseOutputFile(&config->output);
  CloseOutputFile(&config->solution);
  CloseOutputFiles(&config->numbered_output);
  CloseOutputFiles(&config->numbered_solution);
}

int StartPage(const OutputFile& out, PageWriter* page) {
  *page = PageWriter{};
  page->name = out.name;
  if (out.name == nullptr) {
    if (ClosedAtStart(1)) return ErrorWriting(nullptr);
    page->stream = stdout;
    return 0;
  }
  int fd = -1;
  if (out.replace) {
    fd = StartReplacement(out.name, temporary_used[0] ? 1 : 0, page);
    // A folder that takes no new file still lets its file be rewritten in
    // place.
    if (fd < 0) fd = open(out.name, O_WRONLY | O_TRUNC | O_CLOEXEC);
  } else {
    fd = fcntl(out.fd, F_DUPFD_CLOEXEC, 3);
  }
  if (fd >= 0) page->stream = fdopen(fd, "w");
  if (page->stream != nullptr) return 0;
  if (fd >= 0) close(fd);
  DropTemporary(page);
  return ErrorWriting(out.name);
}

int FinishPage(PageWriter* page, bool failed) {
  if (page->stream == stdout) {
    if (std::fflush(stdout) != 0) failed = true;
  } else if (page->stream != nullptr) {
    if (std::fclose(page->stream) != 0) failed = true;
  }
  page->stream = nullptr;
  if (page->temporary >= 0) {
    if (!failed && rename(temporary_paths[page->temporary], page->target.c_str()) != 0)
      failed = true;
    if (failed) {
      DropTemporary(page);
    } else {
      temporary_used[page->temporary] = 0;
      page->temporary = -1;
    }
  }
  return failed ? ErrorWriting(page->name) : 0;
}

int CloseStreams(RunConfig* config) {
  CloseOutputs(config);
  // A page that failed on standard output was reported by FinishPage, and
  // left the error flag set.
  const bool reported = std::ferror(stdout) != 0;
  if (std::fclose(stdout) == 0 && !reported) return 0;
  return reported ? 1 : ErrorWriting(nullptr);
}

void CatchInterrupts() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveTemporariesAndDie;
  sigfillset(&action.sa_mask);
  for (int sig : kInterrupts) {
    struct sigaction old;
    // A signal the caller chose to ignore stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}
