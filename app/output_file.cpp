#include "app/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "app/file_identity.h"
#include "app/standard_streams.h"
#include "core/messages.h"

namespace {

// The temporary files being written, for the signal handler: it may only
// read plain memory, so each slot holds the descriptor of the file's folder
// and the file's name there in fixed memory, filled before the slot is
// marked in use. Two pages at once (a maze and its answer, kept until both
// are renamed), the test of a folder, and the file that holds a book's
// answers aside (removed as soon as it is open).
constexpr int kSlots = 4;
constexpr int kPageSlots = 2;
constexpr int kFolderTestSlot = 2;
constexpr int kHeldSlot = 3;
char temporary_names[kSlots][NAME_MAX + 1];
int temporary_folders[kSlots];
volatile std::sig_atomic_t temporary_used[kSlots];

// Every signal whose default action ends the process, SIGKILL and SIGSTOP
// aside, which cannot be caught.
const int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS};

// A folder is opened only to name files in it: a folder that may be
// written and searched but not listed takes the temporary files as well.
#if defined(O_PATH) && !defined(__EMSCRIPTEN__)
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

#ifdef __EMSCRIPTEN__
// Under Node the program runs in a worker thread while the main thread waits
// for signals (web/node_pre.js), which cannot reach the program itself: the
// main thread is told every temporary file, to remove them before the signal
// ends the process. An empty path frees the slot. Elsewhere (the web page's
// module) nobody listens.
// clang-format off
EM_JS(void, TellTemporary, (int slot, const char* path), {
  if (Module['noteTemporary']) Module['noteTemporary'](slot, UTF8ToString(path));
});
// clang-format on
#endif

}  // namespace

// An output this run made, still the empty file it made. The signal
// handler walks the list of them, which is changed only with every signal
// blocked (and only by the thread that makes the outputs, before and after
// the book's threads run), so that it always sees whole records.
struct Placeholder {
  int folder;  // a descriptor of the folder the file was made in, shared
  dev_t dev;
  ino_t ino;
  char leaf[NAME_MAX + 1];  // its name there
  Placeholder* next;
};

namespace {

Placeholder* volatile placeholders = nullptr;

// The folders of the placeholders, opened once each, however many files a
// book makes in them.
struct PlaceholderFolder {
  std::string path;
  int fd;
  int users;
};
std::vector<PlaceholderFolder> placeholder_folders;

// Blocks every signal for as long as it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Whether the placeholder's name still leads to the empty regular file
// this run made. Only calls a signal handler may make.
bool StillPlaceholder(const Placeholder* p) {
  struct stat st;
  return fstatat(p->folder, p->leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_dev == p->dev && st.st_ino == p->ino && st.st_size == 0;
}

// Records the file just made at path, open as fd, as a placeholder. Returns
// it, or none when its folder can not be opened or the name there is not
// the file made (the folder was swapped meanwhile): such a file is never
// removed at the end of the run.
Placeholder* AddPlaceholder(const char* path, int fd);

// Forgets the placeholder p, removing its file first when remove and it is
// still the file made.
void DropPlaceholder(Placeholder* p, bool remove);

// The name of a temporary file beside a file named leaf: ".LEAF.XXXXXX",
// or ".trimaze.XXXXXX" where that would be longer than a name may be, the
// X's to be drawn.
std::string TemporaryPattern(const std::string& leaf) {
  std::string base = leaf.size() + 8 > NAME_MAX ? "trimaze" : leaf;
  return "." + base + ".XXXXXX";
}

// Makes a new temporary file named after pattern (its six X's drawn) in the
// folder of descriptor folder, whose path is folder_path, marking the slot
// in use before the file exists, so that an interrupt cannot leave it
// behind. Returns its descriptor, or -1 with the slot free.
int MakeTemporary(int slot, int folder, const std::string& pattern,
                  const std::string& folder_path) {
  if (pattern.size() >= sizeof temporary_names[slot]) return -1;
  char* name = temporary_names[slot];
  std::memcpy(name, pattern.c_str(), pattern.size() + 1);
  temporary_folders[slot] = folder;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // filled before marked
  temporary_used[slot] = 1;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<unsigned long long> drawn{0};
  char* suffix = name + pattern.size() - 6;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long r = static_cast<unsigned long long>(now.tv_nsec) * 2654435761u +
                           ++drawn * 40503u + static_cast<unsigned long long>(getpid()) * 97u;
    for (int i = 0; i < 6; ++i, r /= 62) suffix[i] = kLetters[r % 62];
#ifdef __EMSCRIPTEN__
    // The main thread must know a name before the file exists.
    TellTemporary(slot, (folder_path + name).c_str());
#else
    (void)folder_path;
#endif
    fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
#ifdef __EMSCRIPTEN__
    TellTemporary(slot, "");
#endif
    temporary_used[slot] = 0;
  }
  return fd;
}

// Forgets the slot's temporary file, renamed or removed.
void FreeTemporary(int slot) {
  temporary_used[slot] = 0;
#ifdef __EMSCRIPTEN__
  TellTemporary(slot, "");
#endif
}

// Removes the slot's temporary file and forgets it.
void RemoveTemporary(int slot) {
  unlinkat(temporary_folders[slot], temporary_names[slot], 0);
  FreeTemporary(slot);
}

void RemoveTemporariesAndDie(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (temporary_used[i]) unlinkat(temporary_folders[i], temporary_names[i], 0);
  for (const Placeholder* p = placeholders; p != nullptr; p = p->next)
    if (StillPlaceholder(p)) unlinkat(p->folder, p->leaf, 0);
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
  std::fprintf(MessageStream(), "Error writing %s\n", name != nullptr ? name : "standard output");
  return 1;
}

// The folder of the file at path (up to its last slash) and its name there.
void SplitPath(const std::string& path, std::string* folder, std::string* leaf) {
  size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  *leaf = path.substr(slash == std::string::npos ? 0 : slash + 1);
}

Placeholder* AddPlaceholder(const char* path, int fd) {
  std::string folder_path, leaf;
  SplitPath(path, &folder_path, &leaf);
  struct stat made;
  if (leaf.size() > NAME_MAX || fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) return nullptr;
  Placeholder* p = new (std::nothrow) Placeholder{-1, made.st_dev, made.st_ino, {}, nullptr};
  if (p == nullptr) return nullptr;
  std::memcpy(p->leaf, leaf.c_str(), leaf.size() + 1);
  auto folder = std::find_if(placeholder_folders.begin(), placeholder_folders.end(),
                             [&](const PlaceholderFolder& f) { return f.path == folder_path; });
  if (folder == placeholder_folders.end()) {
    int dir = open(folder_path.c_str(), kFolderFlags);
    if (dir < 0) {
      delete p;
      return nullptr;
    }
    placeholder_folders.push_back(PlaceholderFolder{folder_path, dir, 0});
    folder = placeholder_folders.end() - 1;
  }
  p->folder = folder->fd;
  ++folder->users;
  if (!StillPlaceholder(p)) {
    DropPlaceholder(p, false);
    return nullptr;
  }
  SignalsBlocked blocked;
  p->next = placeholders;
  placeholders = p;
  return p;
}

void DropPlaceholder(Placeholder* p, bool remove) {
  {
    SignalsBlocked blocked;
    if (remove && StillPlaceholder(p)) unlinkat(p->folder, p->leaf, 0);
    Placeholder* volatile* link = &placeholders;
    while (*link != nullptr && *link != p) link = &(*link)->next;
    if (*link == p) *link = p->next;
  }
  auto folder = std::find_if(placeholder_folders.begin(), placeholder_folders.end(),
                             [&](const PlaceholderFolder& f) { return f.fd == p->folder; });
  if (folder != placeholder_folders.end() && --folder->users == 0) {
    close(folder->fd);
    placeholder_folders.erase(folder);
  }
  delete p;
}

// Whether the folder of the file at path takes a new file: a temporary file
// is made there and removed again.
bool FolderTakesNewFile(const std::string& path) {
  std::string folder_path, leaf;
  SplitPath(path, &folder_path, &leaf);
  int folder = open(folder_path.c_str(), kFolderFlags);
  if (folder < 0) return false;
  int fd = MakeTemporary(kFolderTestSlot, folder, TemporaryPattern(leaf), folder_path);
  if (fd >= 0) {
    close(fd);
    RemoveTemporary(kFolderTestSlot);
  }
  close(folder);
  return fd >= 0;
}

// Starts a replacement for the regular file name: a temporary file beside
// the file a symbolic link leads to, with that file's permissions, named in
// a descriptor of that folder opened here, so that renaming the folder or
// putting a link in its place meanwhile changes nothing. Returns its
// descriptor and fills page's slot, folder and target, or -1 when the
// folder takes no new file or no page slot is free.
int StartReplacement(const char* name, PageWriter* page) {
  int slot = 0;
  while (slot < kPageSlots && temporary_used[slot]) ++slot;
  if (slot == kPageSlots) return -1;
  char target[PATH_MAX];
  if (realpath(name, target) == nullptr) return -1;
  std::string folder_path, leaf;
  SplitPath(target, &folder_path, &leaf);
  int folder = open(folder_path.c_str(), kFolderFlags);
  if (folder < 0) return -1;
  int fd = MakeTemporary(slot, folder, TemporaryPattern(leaf), folder_path);
  if (fd < 0) {
    close(folder);
    return -1;
  }
  // The owner too, where the user may give it away (root may); otherwise
  // the file is the user's own, which is as good.
  struct stat st;
  if (fstatat(folder, leaf.c_str(), &st, 0) == 0) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
    fchmod(fd, st.st_mode & 07777);
  }
  page->folder = folder;
  page->target = leaf;
  page->temporary = slot;
  return fd;
}

void CloseFolder(PageWriter* page) {
  if (page->folder >= 0) close(page->folder);
  page->folder = -1;
}

void DropTemporary(PageWriter* page) {
  if (page->temporary >= 0) RemoveTemporary(page->temporary);
  page->temporary = -1;
  CloseFolder(page);
}

// A folder locked while pages are renamed in it.
struct FolderLock {
  dev_t dev;
  ino_t ino;
  int folder;   // the page's descriptor of it
  int fd = -1;  // the descriptor holding the lock
};

// Locks the folders of the pages that wait for their rename, when there
// are two or more: each once, in the order of their device and inode, so
// that two runs locking the same folders cannot wait for each other. A
// folder that cannot be locked (not readable, or a file system without
// locks) is renamed in unlocked.
std::vector<FolderLock> LockFolders(PageWriter* const* pages, size_t n) {
  std::vector<FolderLock> locks;
  size_t waiting = 0;
  for (size_t i = 0; i < n; ++i)
    if (pages[i]->temporary >= 0) ++waiting;
  if (waiting < 2) return locks;
  for (size_t i = 0; i < n; ++i) {
    struct stat st;
    if (pages[i]->temporary < 0 || fstat(pages[i]->folder, &st) != 0) continue;
    bool known = false;
    for (const FolderLock& l : locks) known = known || (l.dev == st.st_dev && l.ino == st.st_ino);
    if (!known) locks.push_back(FolderLock{st.st_dev, st.st_ino, pages[i]->folder});
  }
  std::sort(locks.begin(), locks.end(), [](const FolderLock& a, const FolderLock& b) {
    return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
  });
  for (FolderLock& l : locks) {
    l.fd = openat(l.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (l.fd < 0) continue;
    while (flock(l.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  return locks;
}

void UnlockFolders(std::vector<FolderLock>* locks) {
  for (FolderLock& l : *locks)
    if (l.fd >= 0) close(l.fd);  // which releases the lock
  locks->clear();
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
  int fd, made_errno;
  {
    // A signal between making the file and recording it would leave it.
    SignalsBlocked blocked;
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    made_errno = errno;
    if (fd >= 0) {
      out->created = true;
      out->placeholder = AddPlaceholder(name, fd);
    }
  }
  if (fd < 0 && made_errno == EEXIST) {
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
  if (out->placeholder != nullptr) {
    DropPlaceholder(out->placeholder, true);
    out->placeholder = nullptr;
  } else if (out->created && out->name != nullptr) {
    unlink(out->name);
  }
  CloseOutputFile(out);
}

void RemoveUnwrittenOutput(OutputFile* out) {
  if (out->placeholder != nullptr) DropPlaceholder(out->placeholder, true);
  out->placeholder = nullptr;
  CloseOutputFile(out);
}

void CloseOutputFile(OutputFile* out) {
  if (out->fd > 2) close(out->fd);
  if (out->placeholder != nullptr) DropPlaceholder(out->placeholder, false);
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
    fd = StartReplacement(out.name, page);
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

int ClosePage(PageWriter* page, bool failed) {
  if (page->stream == stdout || page->stream == stderr) {
    if (std::fflush(page->stream) != 0) failed = true;
  } else if (page->stream != nullptr) {
    if (std::fclose(page->stream) != 0) failed = true;
  }
  page->stream = nullptr;
  if (!failed) return 0;
  DropTemporary(page);
  return ErrorWriting(page->name);
}

int CommitPages(PageWriter* const* pages, size_t n) {
  std::vector<FolderLock> locks = LockFolders(pages, n);
  int status = 0;
  for (size_t i = 0; i < n; ++i) {
    PageWriter* page = pages[i];
    if (page->temporary < 0) continue;
    if (renameat(page->folder, temporary_names[page->temporary], page->folder,
                 page->target.c_str()) != 0) {
      DropTemporary(page);
      status = ErrorWriting(page->name);
      continue;
    }
    FreeTemporary(page->temporary);
    page->temporary = -1;
    CloseFolder(page);
  }
  UnlockFolders(&locks);
  return status;
}

int FinishPage(PageWriter* page, bool failed) {
  if (ClosePage(page, failed) != 0) return 1;
  return CommitPages(&page, 1);
}

std::FILE* OpenHoldingFile(const PageWriter& page) {
  std::string folder_path;
  int folder;
  if (page.folder >= 0) {
    folder = fcntl(page.folder, F_DUPFD_CLOEXEC, 3);
  } else {
    const char* tmpdir = std::getenv("TMPDIR");
    folder_path = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    if (folder_path.back() != '/') folder_path += '/';
    folder = open(folder_path.c_str(), kFolderFlags);
  }
  if (folder < 0) return nullptr;
  std::string pattern = TemporaryPattern(page.target.empty() ? "trimaze" : page.target);
  int fd = MakeTemporary(kHeldSlot, folder, pattern, folder_path);
  std::FILE* file = nullptr;
  if (fd >= 0) {
    // Nameless from now on: it goes with its last descriptor.
    RemoveTemporary(kHeldSlot);
    file = fdopen(fd, "w+");
    if (file == nullptr) close(fd);
  }
  close(folder);
  return file;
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
