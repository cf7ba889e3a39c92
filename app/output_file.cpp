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

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <time.h>
#endif

#include "app/file_identity.h"
#include "app/standard_streams.h"

namespace {

// The temporary files being written, for the signal handler: it may only
// read plain memory, so the paths are fixed buffers, filled before a slot is
// marked in use.
// Two pages at once (an output and its solution file in a book), and the
// test of a folder.
constexpr int kSlots = 3;
constexpr int kFolderTestSlot = 2;
char temporary_paths[kSlots][PATH_MAX + 32];
volatile std::sig_atomic_t temporary_used[kSlots];

// Every signal whose default action ends the process, SIGKILL and SIGSTOP
// aside, which cannot be caught.
const int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS};

#ifdef __EMSCRIPTEN__
// Under Node the program runs in a worker thread while the main thread waits
// for signals (web/node_pre.js), which cannot reach the program itself: the
// main thread is told every temporary file, to remove them before the signal
// ends the process. An empty path frees the slot. Elsewhere (the web page's
// module) nobody listens.
EM_JS(void, TellTemporary, (int slot, const char* path), {
  if (Module['noteTemporary']) Module['noteTemporary'](slot, UTF8ToString(path));
});
#endif

// Makes the temporary file whose mkstemp pattern is in the slot's buffer,
// marking the slot in use before the file exists, so that an interrupt
// cannot leave it behind. Returns its descriptor, or -1 with the slot free.
int MakeTemporary(int slot) {
  char* path = temporary_paths[slot];
  temporary_used[slot] = 1;
#ifdef __EMSCRIPTEN__
  // The main thread must know a name before the file exists, so the name is
  // drawn here rather than inside mkstemp.
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long drawn = 0;
  char* suffix = path + std::strlen(path) - 6;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long r =
        static_cast<unsigned long long>(now.tv_nsec) * 2654435761u + ++drawn * 40503u;
    for (int i = 0; i < 6; ++i, r /= 62) suffix[i] = kLetters[r % 62];
    TellTemporary(slot, path);
    fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) TellTemporary(slot, "");
#else
  int fd = mkstemp(path);
#endif
  if (fd < 0) temporary_used[slot] = 0;
  return fd;
}

// Forgets the slot's temporary file, renamed or removed.
void FreeTemporary(int slot) {
  temporary_used[slot] = 0;
#ifdef __EMSCRIPTEN__
  TellTemporary(slot, "");
#endif
}

void RemoveTemporariesAndDie(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (temporary_used[i]) unlink(temporary_paths[i]);
  std::signal(sig, SIG_DFL);
  // Delivered once the handler returns, the signal being blocked in it; a
  // fault recurs then as well.
  raise(sig);
}

int CannotCreate(const char* name) {
  std::printf("Can not create %s\n", name);
  return 1;
}

int ErrorWriting(const char* name) {
  std::fprintf(stderr, "Error writing %s\n", name != nullptr ? name : "standard output");
  return 1;
}

// The mkstemp pattern of a temporary file beside the file at path:
// ".NAME.XXXXXX", or ".trimaze.XXXXXX" where that would be longer than a
// name may be.
std::string TemporaryPattern(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = path.substr(0, slash + 1), base = path.substr(slash + 1);
  if (base.size() + 8 > NAME_MAX) base = "trimaze";
  return folder + "." + base + ".XXXXXX";
}

// Whether the folder of the file at path takes a new file: a temporary file
// is made there and removed again.
bool FolderTakesNewFile(const std::string& path) {
  std::string temp = TemporaryPattern(path);
  char* slot = temporary_paths[kFolderTestSlot];
  if (temp.size() >= sizeof temporary_paths[kFolderTestSlot]) return false;
  std::memcpy(slot, temp.c_str(), temp.size() + 1);
  int fd = MakeTemporary(kFolderTestSlot);
  if (fd < 0) return false;
  close(fd);
  unlink(slot);
  FreeTemporary(kFolderTestSlot);
  return true;
}

// Starts a replacement for the regular file name: a temporary file beside
// the file a symbolic link leads to, with that file's permissions. Returns
// its descriptor and fills slot and page->target, or -1 when the folder
// takes no new file.
int StartReplacement(const char* name, int slot, PageWriter* page) {
  char target[PATH_MAX];
  if (realpath(name, target) == nullptr) return -1;
  std::string path = target;
  std::string temp = TemporaryPattern(path);
  if (temp.size() >= sizeof temporary_paths[slot]) return -1;
  std::memcpy(temporary_paths[slot], temp.c_str(), temp.size() + 1);
  int fd = MakeTemporary(slot);
  if (fd < 0) return -1;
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
  FreeTemporary(page->temporary);
  page->temporary = -1;
}

}  // namespace

int OpenOutputFile(const char* name, OutputFile* out, std::string* folder_known) {
  *out = OutputFile{};
  out->name = name;
  int inherited = InheritedDescriptor(name);
  if (inherited >= 0) {
    if (inherited <= 2 && ClosedAtStart(inherited)) return CannotCreate(name);
#ifdef __EMSCRIPTEN__
    // There the standard streams cannot be duplicated: a page for one is
    // written through its own stream (StartPage).
    if (inherited <= 2) {
      out->fd = inherited;
      return 0;
    }
#endif
    out->fd = fcntl(inherited, F_DUPFD_CLOEXEC, 3);
    return out->fd < 0 ? CannotCreate(name) : 0;
  }
  // Write-only: opened for reading as well, a FIFO or a pipe behind a path
  // would never see its reader leave.
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    out->created = true;
  } else if (errno == EEXIST) {
    fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  }
  if (fd < 0) return CannotCreate(name);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out->fd = fd;
    return 0;
  }
  close(fd);
  out->replace = true;
  // The page replaces the file through a temporary file beside it: a folder
  // that takes none is refused now, before anything is written.
  char target[PATH_MAX];
  std::string folder;
  if (realpath(name, target) != nullptr) {
    folder = target;
    folder.erase(folder.rfind('/') + 1);
  }
  if (folder_known != nullptr && !folder.empty() && folder == *folder_known) return 0;
  if (!folder.empty() && FolderTakesNewFile(target)) {
    if (folder_known != nullptr) *folder_known = folder;
    return 0;
  }
  RemoveCreatedOutput(out);
  std::printf("Can not create %s: its folder takes no new file\n", name);
  return 1;
}

int ProbeOutputFile(const char* name) {
  OutputFile out;
  out.name = name;
  int inherited = InheritedDescriptor(name);
  if (inherited >= 0) {
    if (inherited <= 2 && ClosedAtStart(inherited)) return CannotCreate(name);
    return fcntl(inherited, F_GETFD) < 0 ? CannotCreate(name) : 0;
  }
  // A FIFO or a device is not opened: its reader would see the end of its
  // input, or wait for one.
  struct stat st;
  if (stat(name, &st) == 0 && !S_ISREG(st.st_mode))
    return access(name, W_OK) == 0 ? 0 : CannotCreate(name);
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    out.created = true;
  } else if (errno == EEXIST) {
    fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  }
  if (fd < 0) return CannotCreate(name);
  out.fd = fd;
  RemoveCreatedOutput(&out);
  return 0;
}

void RemoveCreatedOutput(OutputFile* out) {
  if (out->created && out->name != nullptr) unlink(out->name);
  CloseOutputFile(out);
}

void CloseOutputFile(OutputFile* out) {
  if (out->fd > 2) close(out->fd);
  *out = OutputFile{};
}

void CloseOutputFiles(std::vector<OutputFile>* files) {
  for (OutputFile& f : *files) CloseOutputFile(&f);
  files->clear();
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
    // Never written in place: a folder that takes no temporary file any more
    // (a full disk) leaves the file as it was.
    fd = StartReplacement(out.name, temporary_used[0] ? 1 : 0, page);
#ifdef __EMSCRIPTEN__
  } else if (out.fd == 1 || out.fd == 2) {
    page->stream = out.fd == 1 ? stdout : stderr;
    return 0;
#endif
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
  if (page->stream == stdout || page->stream == stderr) {
    if (std::fflush(page->stream) != 0) failed = true;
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
      FreeTemporary(page->temporary);
      page->temporary = -1;
    }
  }
  return failed ? ErrorWriting(page->name) : 0;
}

int CloseStandardOutput() {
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
  for (int sig : kEndingSignals) {
    struct sigaction old;
    // A signal the caller chose to ignore stays ignored, and one that has a
    // handler already (a sanitizer's report of a fault) keeps it.
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
        old.sa_handler != SIG_DFL)
      continue;
    sigaction(sig, &action, nullptr);
  }
}
