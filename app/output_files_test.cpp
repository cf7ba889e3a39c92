// What a run does to the files and streams around it, through the built
// binary: readers that stop early, files that must survive an interrupt, a
// full disk, a second run or a failed stage, point files named as outputs,
// and standard streams closed at start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/postscript_page.h"
#include "testing/run_binary.h"

namespace {

const char kOld[] = "the user's own text\n";

bool IsPage(const std::string& text) { return ParsePage(text).ok; }

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Whether dir holds a file whose name begins with prefix.
bool HoldsFileStartingWith(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : NamesIn(dir))
    if (name.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// Whether the process pid holds an advisory lock (flock) on any file, as
// /proc/locks lists them ("1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF").
bool HoldsALock(pid_t pid) {
  std::istringstream locks(ReadFile("/proc/locks"));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, holder;
    if (fields >> number >> kind >> mode >> access >> holder && kind == "FLOCK" &&
        holder == std::to_string(pid))
      return true;
  }
  return false;
}

// Whether the run has ended (a zombie not yet reaped), as /proc tells.
bool Ended(const BackgroundRun& run) {
  std::string stat = ReadFile("/proc/" + std::to_string(run.pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z';
}

// Waits (20 s at most) until dir holds a file whose name begins with
// prefix, while the run goes on. Returns whether it did.
bool WaitForFile(const BackgroundRun& run, const std::string& dir, const std::string& prefix) {
  while (Now() - run.started < 20) {
    if (HoldsFileStartingWith(dir, prefix)) return true;
    if (Ended(run)) return HoldsFileStartingWith(dir, prefix);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

}  // namespace

// A reader that stops early ends the run with SIGPIPE or a failed write,
// never status 0 and never a hang: the output is opened for writing only.
TEST(Outputs, ReadersThatStopEarly) {
  struct {
    const char* name;
    const char* shell;  // %s is the program and its arguments
  } cases[] = {
      {"pipe", "%s -o /dev/stdout | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}"},
      {"standard output", "%s | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}"},
      {"FIFO", "mkfifo f; head -c 100 f >/dev/null & %s -o f; s=$?; wait; exit $s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeScratchDir();
    std::string run = std::string(TRIMAZE_BINARY) + " -d 1 -u 400 400";
    char line[512];
    std::snprintf(line, sizeof line, c.shell, run.c_str());
    auto start = std::chrono::steady_clock::now();
    RunResult r = RunProgram("/usr/bin/timeout", {"20", "/bin/bash", "-c", line}, dir);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20) << "hung";
    // 141: ended by SIGPIPE, as the shell reports it; 1: "Error writing".
    EXPECT_TRUE(r.status == 141 || r.status == 1) << "status " << r.status << "\n" << r.err;
  }
}

// A FIFO waits for its reader, then gets the whole page; a refused command
// line before it does not open it, and leaves the reader waiting.
TEST(Outputs, FifoGetsThePageWhenItsReaderStays) {
  std::string dir = MakeScratchDir();
  std::string line = std::string("mkfifo f; cat f > got.ps & ") + TRIMAZE_BINARY +
                     " -d 1 -o f -x inf >/dev/null; " + TRIMAZE_BINARY +
                     " -d 1 -u 5 5 -o f; s=$?; wait; exit $s";
  RunResult r = RunProgram("/usr/bin/timeout", {"20", "/bin/bash", "-c", line}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir + "/got.ps"), RunTrimazeBinary(SplitArgs("-d 1 -u 5 5"), dir).out);
}

// A file that gets no page keeps what it had, or goes again when the run
// made it (the listing holds no other file); a page replaces the file
// whole, through a symbolic link to its target, keeping the permissions.
TEST(Outputs, FilesWithoutAPageKeepTheirContent) {
  struct {
    const char* args;
    const char* kept;     // files that keep kOld
    const char* created;  // new files that must exist and be empty
    const char* pages;    // files that get a page
    int status;
  } cases[] = {
      {"-d 5 -o old.ps", "old.ps", "", "", 1},                         // the maze stage fails
      {"-d 5 -o new.ps", "", "", "", 1},                               // new.ps goes
      {"-d 1 -u 3 -o old.ps", "old.ps", "", "", 1},                    // an option error
      {"-d 1 -o old.ps -o new.ps -u 3 3", "old.ps", "", "new.ps", 0},  // replaced by a later -o
      {"-d 5 -o new.ps -o new2.ps", "", "new.ps", "", 1},              // which stays created
      {"-d 1 -o old.ps -d 5 -g", "old.ps", "", "", 1},                 // -g, then no maze
      {"-d 1 -u 2 2 -u 3 3 -o old.ps", "", "", "old.ps", 1},  // a failed source still gets its page
      {"-d 1 -u 3 3 -o link.ps", "", "", "target.ps", 0},     // the link's target is replaced
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/old.ps", kOld);
    WriteFile(dir + "/target.ps", kOld);
    chmod((dir + "/target.ps").c_str(), 0640);
    // Root can give the file away: it must stay someone else's.
    const uid_t owner = geteuid() == 0 ? 65534 : geteuid();
    if (chown((dir + "/target.ps").c_str(), owner, static_cast<gid_t>(-1)) != 0) ADD_FAILURE();
    ASSERT_EQ(symlink("target.ps", (dir + "/link.ps").c_str()), 0);
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir);
    EXPECT_EQ(r.status, c.status) << Describe(r);
    for (const std::string& name : SplitArgs(c.kept)) EXPECT_EQ(ReadFile(dir + "/" + name), kOld);
    for (const std::string& name : SplitArgs(c.created)) {
      EXPECT_TRUE(FileExists(dir + "/" + name)) << name;
      EXPECT_EQ(ReadFile(dir + "/" + name), "") << name;
    }
    for (const std::string& name : SplitArgs(c.pages))
      EXPECT_TRUE(IsPage(ReadFile(dir + "/" + name))) << name;
    EXPECT_EQ(ModeOf(dir + "/target.ps"), 0640u);
    struct stat target;
    EXPECT_TRUE(stat((dir + "/target.ps").c_str(), &target) == 0 && target.st_uid == owner);
    struct stat st;
    EXPECT_TRUE(lstat((dir + "/link.ps").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    // No temporary file is left behind.
    std::set<std::string> files{"old.ps", "target.ps", "link.ps"};
    for (const std::string& name : SplitArgs(std::string(c.created) + " " + c.pages))
      files.insert(name);
    EXPECT_EQ(NamesIn(dir), files);
  }
}

// The files a failed run made for its pages go again when it ends, and
// only those: a book keeps the numbered files of the mazes that were made,
// a file that existed keeps its bytes, a device stays, and an -o replaced by
// a later one stays created and empty (as those before -g do, see the
// viewer's tests).
TEST(Outputs, AFailedRunRemovesTheFilesItMadeForItsPages) {
  struct {
    const char* args;
    const char* kept;   // files that keep kOld
    const char* empty;  // files left created and empty
    const char* pages;  // files that get a page
    int status;
  } cases[] = {
      {"-d 1 -r 2 -o new.ps", "", "", "", 1},                         // too few points for a maze
      {"-d 1 -r 2 -o old.ps new.ps", "old.ps", "", "", 1},            //
      {"-d 1 -u 4 4 --dpi 100000 -o new.png", "", "", "", 1},         // a PNG refused for its size
      {"-d 1 -u 4 4 --dpi 100000 -o new.ps new.png", "", "", "", 1},  // both wait for the PNG
      {"-d 1 -u 4 4 -o new.ps old.ps --dpi 100000 -o new.png", "old.ps", "new.ps", "", 1},
      {"-d 1 -r 2 -o /dev/null new.ps", "", "", "", 1},  // a device is never removed
      // Of seeds 100 to 104, 101 and 103 make no maze.
      {"-d 100 -x 0 20 -y 0 20 -r 6 --count 5 -o m.svg", "", "", "m-1.svg m-3.svg m-5.svg", 1},
      {"-d 100 -x 0 20 -y 0 20 -r 6 --count 5 -o m.pdf old.svg", "", "",
       "m.pdf old-1.svg old-3.svg old-5.svg", 1},
      {"-d 101 -x 0 20 -y 0 20 -r 6 --count 1 -o new.pdf", "", "", "", 1},
      {"-d 1 -u 4 4 -o new.ps", "", "", "new.ps", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/old.ps", kOld);
    struct stat null_before, null_after;
    ASSERT_EQ(stat("/dev/null", &null_before), 0);
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir);
    EXPECT_EQ(r.status, c.status) << Describe(r);
    for (const std::string& name : SplitArgs(c.kept)) EXPECT_EQ(ReadFile(dir + "/" + name), kOld);
    for (const std::string& name : SplitArgs(c.empty)) {
      EXPECT_TRUE(FileExists(dir + "/" + name)) << name;
      EXPECT_EQ(ReadFile(dir + "/" + name), "") << name;
    }
    for (const std::string& name : SplitArgs(c.pages))
      EXPECT_GT(ReadFile(dir + "/" + name).size(), 100u) << name;
    std::set<std::string> files{"old.ps"};
    for (const std::string& name : SplitArgs(std::string(c.empty) + " " + c.pages))
      files.insert(name);
    EXPECT_EQ(NamesIn(dir), files);
    ASSERT_EQ(stat("/dev/null", &null_after), 0);
    EXPECT_TRUE(S_ISCHR(null_after.st_mode) && null_after.st_ino == null_before.st_ino &&
                null_after.st_rdev == null_before.st_rdev);
  }

  // A file put in place of the one made, while the maze is being made, is
  // not the run's to remove.
  std::string dir = MakeScratchDir();
  BackgroundRun run =
      StartTrimaze(SplitArgs("-d 1 -u 1000 1000 --dpi 100000 -o new.ps new.png"), dir);
  ASSERT_TRUE(WaitForFile(run, dir, "new.png"));
  kill(run.pid, SIGSTOP);
  ASSERT_TRUE(FileExists(dir + "/new.ps")) << "the run ended before it was stopped";
  WriteFile(dir + "/other", "");
  ASSERT_EQ(rename((dir + "/other").c_str(), (dir + "/new.ps").c_str()), 0);
  kill(run.pid, SIGCONT);
  RunResult r = FinishRun(&run);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"new.ps"});

  // A run ended by a signal before its page removes the file it made, not
  // the one that was there.
  dir = MakeScratchDir();
  WriteFile(dir + "/old.ps", kOld);
  run = StartTrimaze(SplitArgs("-d 1 -u 700 700 -o old.ps new.ps"), dir);
  ASSERT_TRUE(WaitForFile(run, dir, ".new.ps."));
  kill(run.pid, SIGTERM);
  r = FinishRun(&run);
  EXPECT_EQ(r.signal, SIGTERM) << Describe(r);
  EXPECT_EQ(ReadFile(dir + "/old.ps"), kOld);
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"old.ps"});
}

// Interrupted while the page is being written by any signal that ends the
// process, or failing to write it (a file size limit stands in for a full
// disk): the old file stays as it was and no temporary file is left. A
// name too long to take a suffix gets a short temporary name.
TEST(Outputs, InterruptedOrFailedWritesLeaveTheOldFile) {
  const std::string long_name = std::string(250, 'n') + ".ps";
  const struct {
    int sig;
    std::string name;       // of the first output
    std::string temporary;  // how its temporary file's name begins
  } cases[] = {
      {SIGINT, "maze.ps", ".maze.ps."},  {SIGTERM, "maze.ps", ".maze.ps."},
      {SIGHUP, "maze.ps", ".maze.ps."},  {SIGQUIT, "maze.ps", ".maze.ps."},
      {SIGUSR1, "maze.ps", ".maze.ps."}, {SIGUSR2, "maze.ps", ".maze.ps."},
      {SIGALRM, "maze.ps", ".maze.ps."}, {SIGPIPE, "maze.ps", ".maze.ps."},
      {SIGXFSZ, "maze.ps", ".maze.ps."}, {SIGVTALRM, "maze.ps", ".maze.ps."},
      {SIGTERM, long_name, ".trimaze."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " " + c.name.substr(0, 10));
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/" + c.name, kOld);
    WriteFile(dir + "/sol.ps", kOld);
    // A page of some 30 MB, written for long enough to be caught.
    BackgroundRun run = StartTrimaze({"-d", "1", "-u", "700", "700", "-o", c.name, "sol.ps"}, dir);
    // Wait for the temporary file of the first page, then interrupt.
    bool caught = false;
    while (!caught && Now() - run.started < 20) {
      for (const std::string& name : NamesIn(dir))
        if (name.compare(0, c.temporary.size(), c.temporary) == 0) caught = true;
      if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(caught);
    kill(run.pid, c.sig);
    RunResult r = FinishRun(&run);
    EXPECT_EQ(r.signal, c.sig) << Describe(r);
    EXPECT_EQ(ReadFile(dir + "/" + c.name), kOld);
    EXPECT_EQ(ReadFile(dir + "/sol.ps"), kOld);
    EXPECT_EQ(NamesIn(dir), (std::set<std::string>{c.name, "sol.ps"}));
  }
  // Past a file size limit: with SIGXFSZ ignored the write fails and says
  // so; by default the signal ends the run, removing the temporary file.
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/maze.ps", kOld);
  RunOptions small;
  small.file_bytes = 4096;
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1 -u 20 20 -o maze.ps"), dir, small);
  EXPECT_EQ(r.err, "Error writing maze.ps\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir + "/maze.ps"), kOld);
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"maze.ps"});
  r = RunProgram("/bin/sh",
                 {"-c", std::string("ulimit -f 8; exec ") + TRIMAZE_BINARY +
                            " -d 1 -u 100 100 --count 3 -o maze.ps"},
                 dir);
  EXPECT_EQ(r.signal, SIGXFSZ) << Describe(r);
  EXPECT_EQ(ReadFile(dir + "/maze.ps"), kOld);
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"maze.ps"});
}

// A reader of standard output that stops early ends the run by SIGPIPE, as
// for any tool, and the file being written beside it keeps its content.
TEST(Outputs, ABrokenPipeLeavesTheOtherFileAsItWas) {
  std::string dir = MakeScratchDir();
  WriteFile(dir + "/maze.ps", kOld);
  std::string line = std::string(TRIMAZE_BINARY) +
                     " -d 1 -u 60 60 --count 40 -o maze.ps /dev/stdout | head -c 100 >/dev/null;"
                     " exit ${PIPESTATUS[0]}";
  RunResult r = RunProgram("/usr/bin/timeout", {"60", "/bin/bash", "-c", line}, dir);
  EXPECT_EQ(r.status, 128 + SIGPIPE) << Describe(r);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir + "/maze.ps"), kOld);
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"maze.ps"});
}

// A page goes through a temporary file beside its file, never over the
// file itself: a folder that takes no new file is refused before anything
// is written, leaving the file as it was.
TEST(Outputs, AFolderThatTakesNoNewFileIsRefusedFirst) {
  const char kRefused[] = "Can not create maze.ps: its folder takes no new file\n";
  // A folder the user may not write, holding a file the user may.
  {
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/maze.ps", kOld);
    ASSERT_EQ(chmod((dir + "/maze.ps").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    std::vector<std::string> args = SplitArgs("-d 1 -u 300 300 --count 2 -o maze.ps");
    RunResult r;
    if (geteuid() == 0) {
      // Root writes anywhere: the run drops to an ordinary user.
      args.insert(args.begin(),
                  {"--reuid", "nobody", "--regid", "nogroup", "--clear-groups", TRIMAZE_BINARY});
      r = RunProgram("/usr/bin/setpriv", args, dir);
    } else {
      r = RunTrimazeBinary(args, dir);
    }
    EXPECT_EQ(r.out, kRefused);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_EQ(ReadFile(dir + "/maze.ps"), kOld);
    chmod(dir.c_str(), 0700);
  }
  // A file system without a free inode.
  if (geteuid() != 0) {
    std::printf("[  SKIPPED ] a file system without free inodes: mounting it needs root\n");
    return;
  }
  std::string dir = MakeScratchDir();
  std::string disk = dir + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
  RunResult mounted =
      RunProgram("/bin/mount", {"-t", "tmpfs", "-o", "size=1m,nr_inodes=3", "tmpfs", disk}, dir);
  if (mounted.status != 0) {
    std::printf("[  SKIPPED ] a file system without free inodes: %s", mounted.err.c_str());
    return;
  }
  WriteFile(disk + "/maze.ps", kOld);
  // Every inode left taken.
  for (int k = 0; k < 10; ++k) {
    int fd = open((disk + "/filler" + std::to_string(k)).c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) break;
    close(fd);
  }
  std::set<std::string> before = NamesIn(disk);
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1 -u 20 20 -o maze.ps"), disk);
  EXPECT_EQ(r.out, kRefused);
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_EQ(ReadFile(disk + "/maze.ps"), kOld);
  r = RunTrimazeBinary(SplitArgs("-d 1 -u 20 20 -o new.ps"), disk);
  EXPECT_EQ(r.out, "Can not create new.ps\n");
  EXPECT_EQ(NamesIn(disk), before);
  RunProgram("/bin/umount", {disk}, dir);
}

// A command line that is refused creates no file and changes none, where
// the refused option stands; a file made before a later one could not be
// created is removed again.
TEST(Outputs, ARefusedCommandLineTouchesNoFile) {
  const struct {
    const char* args;
    const char* out;
  } cases[] = {
      {"-o new.ps -u 3", "Not enough arguments\n"},
      {"-o new.ps old.ps --bogus", "Unknown option --bogus; try --help\n"},
      {"-o new.pdf -z", nullptr},  // the help text
      {"-o new.ps -x 1e999", "The x range must be finite numbers\n"},
      {"-o new.ps --margin 1000000 --page a4",
       "Option --margin takes a length that leaves room on the page\n"},
      {"-o new.ps no/such/folder/sol.ps", "Can not create no/such/folder/sol.ps\n"},
      {"-o new.ps -o no/such/folder/sol.ps -u 3 3", "Can not create no/such/folder/sol.ps\n"},
      // The earlier file that could not be opened is named, as before.
      {"-o no/such/x.ps -o new.ps -u 3", "Can not create no/such/x.ps\n"},
      {"-o no/such/x.ps -x inf", "Can not create no/such/x.ps\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/old.ps", kOld);
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 ") + c.args), dir);
    EXPECT_EQ(r.status, 1);
    if (c.out != nullptr) {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(ReadFile(dir + "/old.ps"), kOld);
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{"old.ps"});
  }
}

// --help and --version answer the command line by themselves: the whole
// line is read before any file is made, so the files of the -o options
// around them are neither made nor probed.
TEST(Outputs, AnAnswerByItselfMakesNoFile) {
  const struct {
    const char* args;
    const char* out;  // how the answer begins
  } cases[] = {
      {"-o a.ps --help -q", "trimaze 1.0 - triangle maze generator\n"},
      {"-o a.ps b.ps --version", "trimaze 1.0\n"},
      {"-o a.pdf b.svg --count 3 --help", "trimaze 1.0 - triangle maze generator\n"},
      {"-o old.ps --version", "trimaze 1.0\n"},
      {"-o no/such/a.ps --help", "trimaze 1.0 - triangle maze generator\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/old.ps", kOld);
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 -u 3 3 ") + c.args), dir);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.out.compare(0, std::strlen(c.out), c.out), 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir + "/old.ps"), kOld);
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{"old.ps"});
  }
}

// Two runs writing one file at once leave one of their pages, whole.
TEST(Outputs, ConcurrentRunsLeaveOneWholePage) {
  std::string dir = MakeScratchDir();
  std::string a = RunTrimazeBinary(SplitArgs("-d 1 -u 150 150"), dir).out;
  std::string b = RunTrimazeBinary(SplitArgs("-d 2 -u 150 150"), dir).out;
  ASSERT_NE(a, b);
  for (int i = 0; i < 10; ++i) {
    BackgroundRun one = StartTrimaze(SplitArgs("-d 1 -u 150 150 -o maze.ps"), dir);
    BackgroundRun two = StartTrimaze(SplitArgs("-d 2 -u 150 150 -o maze.ps"), dir);
    EXPECT_EQ(FinishRun(&one).status, 0);
    EXPECT_EQ(FinishRun(&two).status, 0);
    std::string page = ReadFile(dir + "/maze.ps");
    EXPECT_TRUE(page == a || page == b)
        << "try " << i << ": a mixed page of " << page.size() << " bytes";
  }
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"maze.ps"});
}

// An output that is a point file, by any path, is refused before anything
// is created.
TEST(Outputs, APointFileIsNeverAnOutput) {
  struct {
    const char* args;
    const char* out;
  } cases[] = {
      {"-i mine.txt -o mine.txt", "Can not create mine.txt: it is the point file mine.txt\n"},
      {"-o mine.txt -i mine.txt", "Can not create mine.txt: it is the point file mine.txt\n"},
      {"-o new.ps -i mine.txt -o ./mine.txt",
       "Can not create ./mine.txt: it is the point file mine.txt\n"},
      {"-i mine.txt -o new.ps soft.txt",
       "Can not create soft.txt: it is the point file mine.txt\n"},
      {"-i hard.txt -o new.ps -o mine.txt",
       "Can not create mine.txt: it is the point file hard.txt\n"},
      // A point file that does not exist yet, which the output would make.
      {"-i none.ps -o new.ps none.ps", "Can not create none.ps: it is the point file none.ps\n"},
      {"-i ./sub/../none.ps -o none.ps",
       "Can not create none.ps: it is the point file ./sub/../none.ps\n"},
      {"-i m-2.svg --count 6 -o m.svg", "Can not create m-2.svg: it is the point file m-2.svg\n"},
      // A dangling link to an output still to be made.
      {"-i dangling.ps -o new.ps", "Can not create new.ps: it is the point file dangling.ps\n"},
      {"-i dangling.ps -o ./sub/../new.ps",
       "Can not create ./sub/../new.ps: it is the point file dangling.ps\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/mine.txt", "100 100 200 200 300 100\n");
    ASSERT_EQ(symlink("mine.txt", (dir + "/soft.txt").c_str()), 0);
    ASSERT_EQ(symlink("new.ps", (dir + "/dangling.ps").c_str()), 0);
    ASSERT_EQ(link((dir + "/mine.txt").c_str(), (dir + "/hard.txt").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    RunResult r = RunTrimazeBinary(SplitArgs(std::string("-d 1 -u 3 3 ") + c.args), dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(dir + "/mine.txt"), "100 100 200 200 300 100\n");
    EXPECT_FALSE(FileExists(dir + "/new.ps"));
    EXPECT_FALSE(FileExists(dir + "/none.ps"));
  }
  // Devices are no point files of anyone's.
  std::string dir = MakeScratchDir();
  RunResult r = RunTrimazeBinary(SplitArgs("-d 1 -u 3 3 -i /dev/null -o /dev/null"), dir);
  EXPECT_EQ(r.status, 0) << Describe(r);
}

// Standard streams closed at start are reopened on /dev/null: no message
// ends up in a page, a page for a closed standard output still fails.
TEST(Outputs, ClosedStandardStreams) {
  struct {
    const char* args;
    const char* redirect;
    const char* err;  // what standard error receives
    int status;
  } cases[] = {
      // The skipped point's message would otherwise land in maze.ps.
      {"-d 1 -i points.txt -u 3 3 -o maze.ps", "2>&-", nullptr, 0},
      {"-d 1 -i points.txt -u 3 3 -o maze.ps", "<&- 2>&-", nullptr, 0},
      {"-d 1 -u 3 3 -o maze.ps", ">&- <&-", "", 0},
      {"-d 1 -u 3 3", ">&-", "Error writing standard output\n", 1},
      {"-d 1 -u 3 3 -o /dev/stdout", ">&-", "", 1},  // "Can not create" to the closed output
      {"--help", ">&-", "Error writing standard output\n", 1},
      {"--version", ">&-", "Error writing standard output\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " " + c.redirect);
    std::string dir = MakeScratchDir();
    WriteFile(dir + "/points.txt", "1e999 5\n");
    RunOptions options;
    options.redirect = c.redirect;
    RunResult r = RunTrimazeBinary(SplitArgs(c.args), dir, options);
    EXPECT_EQ(r.status, c.status) << Describe(r);
    if (c.err != nullptr) {
      EXPECT_EQ(r.err, c.err);
    }
    if (FileExists(dir + "/maze.ps")) {
      EXPECT_EQ(ReadFile(dir + "/maze.ps"), RunTrimazeBinary(SplitArgs("-d 1 -u 3 3"), dir).out);
    }
  }
}

// The folder of a book's file is opened once, when its first page is
// written: renaming the folder meanwhile, or putting a link to another in
// its place, leaves the book in the folder it was made in. A rename that
// fails all the same (a folder now stands where the book goes) removes the
// temporary file.
TEST(Outputs, AFolderMovedDuringABookKeepsItsBook) {
  enum Change { kRenamed, kSwappedForALink, kTargetMadeAFolder };
  for (Change change : {kRenamed, kSwappedForALink, kTargetMadeAFolder}) {
    SCOPED_TRACE(change);
    // Stopped with its book under way, the folder is changed; a loaded
    // machine may let the book end before the stop, and then it is made
    // again (three tries at most).
    std::string folder, moved, other;
    BackgroundRun run;
    bool stopped = false;
    for (int attempt = 0; attempt < 3 && !stopped; ++attempt) {
      std::string dir = MakeScratchDir();
      folder = dir + "/out", moved = dir + "/moved", other = dir + "/other";
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
      run = StartTrimaze(SplitArgs("-d 1 -u 40 40 --count 600 --jobs 2 -o book.ps"), folder);
      ASSERT_TRUE(WaitForFile(run, folder, ".book.ps."));
      kill(run.pid, SIGSTOP);
      stopped = HoldsFileStartingWith(folder, ".book.ps.");
      if (!stopped) {
        kill(run.pid, SIGCONT);
        FinishRun(&run);
      }
    }
    ASSERT_TRUE(stopped) << "the book ended too soon, three times";
    if (change == kTargetMadeAFolder) {
      ASSERT_EQ(unlink((folder + "/book.ps").c_str()), 0);
      ASSERT_EQ(mkdir((folder + "/book.ps").c_str(), 0700), 0);
    } else {
      ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
      if (change == kSwappedForALink) {
        ASSERT_EQ(symlink("other", folder.c_str()), 0);
      }
    }
    kill(run.pid, SIGCONT);
    RunResult r = FinishRun(&run);
    if (change == kTargetMadeAFolder) {
      EXPECT_EQ(r.status, 1) << Describe(r);
      EXPECT_EQ(r.err, "Error writing book.ps\n");
      EXPECT_EQ(NamesIn(folder), std::set<std::string>{"book.ps"});
      EXPECT_EQ(NamesIn(folder + "/book.ps"), std::set<std::string>{});
      continue;
    }
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(NamesIn(moved), std::set<std::string>{"book.ps"});
    std::string book = ReadFile(moved + "/book.ps");
    EXPECT_EQ(book.substr(book.size() - 6), "%%EOF\n");
    EXPECT_NE(book.find("%%Page: 600 600"), std::string::npos);
    EXPECT_EQ(NamesIn(other), std::set<std::string>{});
  }
}

// A maze and its answer are put in place in one step: both are written
// first, then renamed under an advisory lock on their folder, so that runs
// writing the same pair at once leave both files from one of them.
TEST(Outputs, APairOfFilesComesFromOneRun) {
  std::string dir = MakeScratchDir();
  const char kBig[] = "-d 1 -u 300 300", kSmall[] = "-d 2 -u 6 6", kOther[] = "-d 3 -u 7 7";
  struct Pair {
    std::string maze, answer;
    bool operator==(const Pair& p) const { return maze == p.maze && answer == p.answer; }
  };
  auto pair_of = [&dir](const char* args) {
    std::string apart = MakeScratchDir();
    EXPECT_EQ(RunTrimazeBinary(SplitArgs(std::string(args) + " -o a.ps b.ps"), apart).status, 0);
    return Pair{ReadFile(apart + "/a.ps"), ReadFile(apart + "/b.ps")};
  };
  auto pair_in = [&dir]() { return Pair{ReadFile(dir + "/a.ps"), ReadFile(dir + "/b.ps")}; };
  const Pair big = pair_of(kBig), small = pair_of(kSmall), other = pair_of(kOther);

  // A run that makes its pair while another, stopped, writes its answer:
  // the other's maze, written before, is not put in place before its answer
  // is, and then both are.
  // (Eight tries at most, for a loaded machine that lets the answer be
  // written, or the pair put in place, before the stop.)
  BackgroundRun slow;
  bool stopped = false;
  for (int attempt = 0; attempt < 8 && !stopped; ++attempt) {
    slow = StartTrimaze(SplitArgs(std::string(kBig) + " -o a.ps b.ps"), dir);
    bool writing = WaitForFile(slow, dir, ".b.ps.");
    kill(slow.pid, SIGSTOP);
    // Stopped while the answer is still being written: not yet putting the
    // pair in place under the folder's lock, which the quick run would wait
    // for.
    stopped = writing && HoldsFileStartingWith(dir, ".b.ps.") && !HoldsALock(slow.pid);
    if (!stopped) {
      kill(slow.pid, SIGCONT);
      FinishRun(&slow);
    }
  }
  ASSERT_TRUE(stopped) << "the answer was written too soon, eight times";
  RunResult quick = RunTrimazeBinary(SplitArgs(std::string(kSmall) + " -o a.ps b.ps"), dir);
  EXPECT_EQ(quick.status, 0) << Describe(quick);
  EXPECT_TRUE(pair_in() == small);
  kill(slow.pid, SIGCONT);
  EXPECT_EQ(FinishRun(&slow).status, 0);
  EXPECT_TRUE(pair_in() == big);
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"a.ps", "b.ps"}));

  // The lock is the folder's: while another holds it, the pair waits.
  Pair before = pair_in();
  int lock = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  BackgroundRun waiting = StartTrimaze(SplitArgs(std::string(kOther) + " -o a.ps b.ps"), dir);
  std::string call = "/proc/" + std::to_string(waiting.pid) + "/syscall";
  std::string flock_call = std::to_string(SYS_flock) + " ";
  bool blocked = false;
  while (!blocked && Now() - waiting.started < 20) {
    blocked = ReadFile(call).compare(0, flock_call.size(), flock_call) == 0;
    if (!blocked) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(blocked) << "the run did not wait for the lock";
  EXPECT_TRUE(pair_in() == before);
  close(lock);
  EXPECT_EQ(FinishRun(&waiting).status, 0);
  EXPECT_TRUE(pair_in() == other);

  // Runs of the same size side by side, a bounded number of times.
  for (int i = 0; i < 16; ++i) {
    BackgroundRun one = StartTrimaze(SplitArgs(std::string(kSmall) + " -o a.ps b.ps"), dir);
    BackgroundRun two = StartTrimaze(SplitArgs(std::string(kOther) + " -o a.ps b.ps"), dir);
    EXPECT_EQ(FinishRun(&one).status, 0);
    EXPECT_EQ(FinishRun(&two).status, 0);
    EXPECT_TRUE(pair_in() == small || pair_in() == other) << "try " << i << ": a mixed pair";
  }
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"a.ps", "b.ps"}));
}
