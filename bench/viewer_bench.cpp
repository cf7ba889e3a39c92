// Benchmark of the viewer on a private Xvfb with Mesa's software renderer:
// how long after the maze is ready the first frame is on screen, and how
// long a click, a wheel step, a drag step or a key takes to show its frame.
//
// The viewer runs in a child process that builds the maze as the program
// does and then calls ViewMaze. This file defines glutSwapBuffers, so the
// viewer's calls come here: each one waits for the renderer to finish,
// swaps, waits for the X server to take the picture and reports the time on
// a pipe. The parent sends pointer and key events through the XTest
// extension, taking the time just before each one, and reads the time of the
// frame that answers it. Times are wall-clock on one monotonic clock.
//
//   trimaze_viewer_bench [runs] [columns rows maxx maxy]
//
// Defaults: 3 runs of '-x 0 5000 -y 0 5000 -u 707 707' (about a million
// cells). Each figure is printed as median, minimum and maximum over all
// samples.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "core/point_list.h"
#include "core/random.h"
#include "maze/maze.h"
#include "points/grids.h"
#include "testing/x_session.h"
#include "triangulation/triangulate.h"
#include "viewer/viewer.h"

namespace {

int report_fd = -1;  // the child's end of the pipe

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

struct Message {
  char kind;  // 'r' maze ready, 'f' frame on screen
  double time;
};

void Report(char kind) {
  Message m = {kind, Now()};
  if (write(report_fd, &m, sizeof m) != sizeof m) _exit(3);
}

}  // namespace

// Takes the viewer's buffer swaps (see the file comment).
extern "C" void glutSwapBuffers() {
  static auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
  glFinish();
  real();
  XSync(glXGetCurrentDisplay(), False);
  if (report_fd >= 0) Report('f');
}

namespace {

struct Size {
  int columns = 707, rows = 707;
  double maxx = 5000, maxy = 5000;
};

[[noreturn]] void RunViewer(const Size& size, int fd, char* name) {
  report_fd = fd;
  Point* points = nullptr;
  TriangleTree tree = nullptr;
  Bounds bounds = {0.0, 0.0, size.maxx, size.maxy};
  Random random;
  SeedRandom(&random, 1);
  FinishedMaze maze;
  if (UniformGrid(&points, &bounds, size.columns, size.rows) != 0 ||
      Triangulate(&tree, points, bounds) != 0 || CreateMaze(tree, &random, MazeStyle{}, &maze) != 0)
    _exit(2);
  Report('r');
  int argc = 1;
  char* argv[] = {name, nullptr};
  InitViewer(&argc, argv);
  _exit(ViewMaze(&tree, &maze, bounds));
}

// Waits up to timeout seconds for the next message; false when none came.
bool Next(int fd, double timeout, Message* m) {
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout * 1000)) <= 0) return false;
  return read(fd, m, sizeof *m) == sizeof *m;
}

// Drops frames that are still on their way (e.g. the menu's or an expose's).
void Drain(int fd) {
  Message m;
  while (Next(fd, 0.3, &m)) {
  }
}

// Times by what they measure, in the order first measured.
struct Samples {
  std::vector<std::pair<std::string, std::vector<double>>> times;
  void Add(const std::string& what, double t) {
    for (auto& [name, list] : times) {
      if (name == what) {
        list.push_back(t);
        return;
      }
    }
    times.push_back({what, {t}});
  }
};

struct Session {
  Display* display = nullptr;
  int fd = -1;
  int window_x = 0, window_y = 0, width = 0, height = 0;
  Samples* samples = nullptr;

  // Runs one event and records how long its frame took to show.
  void Measure(const std::string& what, void (*send)(Session*, int, int), int a, int b) {
    double sent = Now();
    send(this, a, b);
    XFlush(display);
    Message m;
    if (!Next(fd, 5.0, &m)) {
      std::printf("  %s: no frame within 5 s\n", what.c_str());
      return;
    }
    samples->Add(what, m.time - sent);
    Drain(fd);
  }
};

void MoveTo(Session* s, int x, int y) {
  XTestFakeMotionEvent(s->display, -1, s->window_x + x, s->window_y + y, CurrentTime);
}

void Click(Session* s, int x, int y) {
  MoveTo(s, x, y);
  XTestFakeButtonEvent(s->display, 1, True, CurrentTime);
  XTestFakeButtonEvent(s->display, 1, False, CurrentTime);
}

void Wheel(Session* s, int button, int) {
  XTestFakeButtonEvent(s->display, button, True, CurrentTime);
  XTestFakeButtonEvent(s->display, button, False, CurrentTime);
}

void Key(Session* s, int keysym, int) {
  KeyCode code = XKeysymToKeycode(s->display, keysym);
  XTestFakeKeyEvent(s->display, code, True, CurrentTime);
  XTestFakeKeyEvent(s->display, code, False, CurrentTime);
}

// The window named "maze": its position on the screen and size.
bool FindWindow(Session* s) {
  std::string id = Shell("xdotool search --name '^maze$'");
  if (id.empty()) return false;
  Window w = std::strtoul(id.c_str(), nullptr, 10);
  XWindowAttributes a;
  if (!XGetWindowAttributes(s->display, w, &a)) return false;
  Window child;
  XTranslateCoordinates(s->display, w, DefaultRootWindow(s->display), 0, 0, &s->window_x,
                        &s->window_y, &child);
  s->width = a.width;
  s->height = a.height;
  return true;
}

int OneRun(const Size& size, char* name, Samples* samples) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  double started = Now();
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(pipe_fds[0]);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    RunViewer(size, pipe_fds[1], name);
  }
  close(pipe_fds[1]);
  Session s;
  s.fd = pipe_fds[0];
  s.samples = samples;
  Message ready, first;
  int status = 1;
  if (!Next(s.fd, 600, &ready) || ready.kind != 'r' || !Next(s.fd, 60, &first)) {
    std::printf("  the viewer did not start\n");
  } else {
    samples->Add("maze ready (from start)", ready.time - started);
    samples->Add("first frame (from maze ready)", first.time - ready.time);
    s.display = XOpenDisplay(nullptr);
    if (s.display == nullptr || !FindWindow(&s)) {
      std::printf("  no window\n");
    } else {
      // This click finds the click lookups still being built.
      s.Measure("first click, straight after the first frame", Click, s.width / 2,
                s.height / 2 + 7);
      sleep(1);
      Drain(s.fd);
      for (int i = 0; i < 8; ++i)
        s.Measure("click (route on screen)", Click, s.width * (2 * i + 1) / 16,
                  s.height * (7 - i) / 8 + 3);
      // The top right corner's cell is far from the red cell at the bottom.
      s.Measure("click (route on screen)", Click, s.width - 8, 8);
      s.Measure("key s (solution on screen)", Key, XK_s, 0);
      s.Measure("key s (solution on screen)", Key, XK_s, 0);
      s.Measure("arrow key at the whole maze", Key, XK_Left, 0);
      MoveTo(&s, s.width / 3, s.height / 3);
      for (int i = 0; i < 12; ++i) s.Measure("wheel step in", Wheel, 4, 0);
      for (int i = 0; i < 6; ++i) s.Measure("wheel step out", Wheel, 5, 0);
      XTestFakeButtonEvent(s.display, 1, True, CurrentTime);
      for (int i = 1; i <= 10; ++i)
        s.Measure("drag step (zoomed in)", MoveTo, s.width / 3 + 10 * i, s.height / 3 + 5 * i);
      XTestFakeButtonEvent(s.display, 1, False, CurrentTime);
      XFlush(s.display);
      Drain(s.fd);
      s.Measure("click when zoomed in", Click, s.width / 2, s.height / 2);
      s.Measure("key + (zoomed in)", Key, XK_plus, 0);
      s.Measure("key - (zoomed in)", Key, XK_minus, 0);
      s.Measure("key 0 (back to the whole maze)", Key, XK_0, 0);
      MoveTo(&s, s.width / 2, s.height / 2);
      XTestFakeButtonEvent(s.display, 1, True, CurrentTime);
      for (int i = 1; i <= 5; ++i)
        s.Measure("drag step (whole maze)", MoveTo, s.width / 2 + 10 * i, s.height / 2);
      XTestFakeButtonEvent(s.display, 1, False, CurrentTime);
      XFlush(s.display);
      status = 0;
    }
    if (s.display != nullptr) XCloseDisplay(s.display);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(s.fd);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef NDEBUG
  std::printf("warning: built without optimisation; the figures are not meaningful\n");
#endif
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  Size size;
  if (argc > 5) {
    size.columns = std::atoi(argv[2]);
    size.rows = std::atoi(argv[3]);
    size.maxx = std::atof(argv[4]);
    size.maxy = std::atof(argv[5]);
  }
  XServer server;
  std::string why;
  if (StartXServer(&server, &why) != 0) {
    std::printf("%s\n", why.c_str());
    return 1;
  }
  std::printf(
      "viewer on Xvfb 1280x1024, Mesa software renderer: -x 0 %g -y 0 %g -u %d %d, %d runs\n",
      size.maxx, size.maxy, size.columns, size.rows, runs);
  Samples samples;
  int failed = 0;
  for (int r = 0; r < runs; ++r) failed |= OneRun(size, argv[0], &samples);
  StopXServer(&server);
  std::printf("%-46s %9s %9s %9s %5s\n", "", "median s", "min s", "max s", "n");
  for (auto& [what, times] : samples.times) {
    std::sort(times.begin(), times.end());
    std::printf("%-46s %9.3f %9.3f %9.3f %5zu\n", what.c_str(), times[times.size() / 2], times[0],
                times.back(), times.size());
  }
  return failed;
}
