#include "shapes/svg_shape.h"

#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "shapes/image_mask.h"

namespace {

// librsvg, loaded in the child that renders: linked with the program, it
// and the libraries it brings would double the start-up time of every run,
// most of which never read an SVG file.
struct Rsvg {
  decltype(&rsvg_handle_new_from_data) new_from_data;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) size_in_pixels;
  decltype(&rsvg_handle_get_intrinsic_dimensions) dimensions;
  decltype(&rsvg_handle_render_document) render;
  decltype(&g_object_unref) unref;
  decltype(&g_error_free) error_free;
};

template <typename F>
bool Find(void* library, const char* name, F* f) {
  *f = reinterpret_cast<F>(dlsym(library, name));
  return *f != nullptr;
}

// Returns 0, or 1 when the library cannot be loaded.
int LoadRsvg(Rsvg* rsvg) {
  void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 1;
  bool found = Find(library, "rsvg_handle_new_from_data", &rsvg->new_from_data) &&
               Find(library, "rsvg_handle_get_intrinsic_size_in_pixels", &rsvg->size_in_pixels) &&
               Find(library, "rsvg_handle_get_intrinsic_dimensions", &rsvg->dimensions) &&
               Find(library, "rsvg_handle_render_document", &rsvg->render) &&
               Find(library, "g_object_unref", &rsvg->unref) &&
               Find(library, "g_error_free", &rsvg->error_free);
  return found ? 0 : 1;
}

// A library's message on one line, for ours.
std::string OneLine(const GError* error, const char* otherwise) {
  std::string text = error != nullptr ? error->message : otherwise;
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string TooMuchMemory() {
  char text[96];
  std::snprintf(text, sizeof text, "the SVG renderer gave up: it takes more memory than %.0f MiB",
                kSvgMemoryBytes / (1024 * 1024));
  return text;
}

std::string TooLong(int seconds) {
  return "the SVG renderer gave up: it takes more than " + std::to_string(seconds) + " seconds";
}

// The rendering itself, in the child. Returns 0, or 1 with *problem set.
// May throw bad_alloc.
int Render(const std::string& data, const SilhouetteRule& rule, Mask* mask, std::string* problem) {
  Rsvg rsvg;
  if (LoadRsvg(&rsvg) != 0) {
    *problem = "SVG outlines need librsvg (librsvg-2.so.2), which can not be loaded";
    return 1;
  }
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg.new_from_data(reinterpret_cast<const guint8*>(data.data()), data.size(), &error);
  if (handle == nullptr) {
    *problem = "not a readable SVG file (" + OneLine(error, "unknown error") + ")";
    return 1;
  }
  double width = 0, height = 0;
  if (!rsvg.size_in_pixels(handle, &width, &height)) {
    gboolean has_width, has_height, has_viewbox;
    RsvgLength w, h;
    RsvgRectangle viewbox;
    rsvg.dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
    if (has_viewbox) {
      width = viewbox.width;
      height = viewbox.height;
    }
  }
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
    *problem = "the SVG drawing has no size (give it a viewBox, or a width and a height)";
    return 1;
  }
  double scale = kSvgPixels / std::fmax(width, height);
  int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport = {0, 0, static_cast<double>(w), static_cast<double>(h)};
  bool drawn = rsvg.render(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  if (cairo_surface_status(surface) == CAIRO_STATUS_NO_MEMORY) {
    *problem = TooMuchMemory();
    return 1;
  }
  if (!drawn || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    *problem = "the SVG drawing could not be rendered (" + OneLine(error, "unknown error") + ")";
    return 1;
  }
  cairo_surface_flush(surface);
  // The pixels are turned into the order and form the rule reads (red,
  // green, blue, alpha; not premultiplied) in place: an image surface of
  // this format has rows of exactly four bytes a pixel.
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  if (cairo_image_surface_get_stride(surface) != 4 * w) {
    *problem = "the SVG drawing could not be rendered (an unexpected image layout)";
    return 1;
  }
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    uint32_t p;
    std::memcpy(&p, pixels + 4 * i, 4);
    unsigned a = p >> 24;
    unsigned char* q = pixels + 4 * i;
    unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    // Premultiplied: the colour's own values are the stored ones over alpha
    // (the same where it is full, as most pixels are).
    if (a != 255) {
      r = a ? r * 255 / a : 0;
      g = a ? g * 255 / a : 0;
      b = a ? b * 255 / a : 0;
    }
    q[0] = static_cast<unsigned char>(r);
    q[1] = static_cast<unsigned char>(g);
    q[2] = static_cast<unsigned char>(b);
    q[3] = static_cast<unsigned char>(a);
  }
  MaskPixels(pixels, w, h, rule, mask);
  return 0;
}

// What the child hands back: a header of four numbers (0 for a mask or 1
// for a problem, the mask's width and height, the problem's length), then
// the mask's bytes or the problem's text.
struct Reply {
  int32_t failed, width, height, length;
};

bool WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The address space the process has mapped, in bytes, or 0 when unknown.
double MappedBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  double pages = 0;
  if (std::fscanf(f, "%lf", &pages) != 1) pages = 0;
  std::fclose(f);
  return pages * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The child: default signal actions (the parent's handlers remove its
// temporary files), no core file, the limits, the library's chatter into
// errors (which the parent reads and drops), then the rendering.
[[noreturn]] void RenderInChild(const std::string& data, const SilhouetteRule& rule, int reply,
                                int errors) {
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) std::signal(sig, SIG_DFL);
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
  }
  dup2(errors, 2);
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  struct rlimit cpu = {kSvgCpuSeconds, kSvgCpuSeconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  // On top of what is mapped already: a sanitizer build maps terabytes.
  double mapped = MappedBytes();
  struct rlimit space;
  if (mapped > 0 && getrlimit(RLIMIT_AS, &space) == 0) {
    double most = mapped + kSvgMemoryBytes;
    if (space.rlim_cur == RLIM_INFINITY || most < static_cast<double>(space.rlim_cur)) {
      space.rlim_cur = static_cast<rlim_t>(most);
      setrlimit(RLIMIT_AS, &space);
    }
  }
  Mask mask;
  std::string problem;
  int failed;
  try {
    failed = Render(data, rule, &mask, &problem);
  } catch (const std::bad_alloc&) {
    problem = TooMuchMemory();
    failed = 1;
  }
  Reply head = {failed, mask.width, mask.height, static_cast<int32_t>(problem.size())};
  bool sent = WriteAll(reply, &head, sizeof head) &&
              (failed ? WriteAll(reply, problem.data(), problem.size())
                      : WriteAll(reply, mask.inside.data(), mask.inside.size()));
  _exit(sent ? 0 : 1);
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

int RasteriseSvg(const std::string& data, const SilhouetteRule& rule, Mask* mask,
                 std::string* problem) {
  int reply[2], errors[2];
  if (pipe2(reply, O_CLOEXEC) != 0) {
    *problem = std::string("the SVG renderer can not start (") + std::strerror(errno) + ")";
    return 1;
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    *problem = std::string("the SVG renderer can not start (") + std::strerror(errno) + ")";
    close(reply[0]);
    close(reply[1]);
    return 1;
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(reply[0]);
    close(errors[0]);
    RenderInChild(data, rule, reply[1], errors[1]);
  }
  int started = errno;
  close(reply[1]);
  close(errors[1]);
  if (child < 0) {
    close(reply[0]);
    close(errors[0]);
    *problem = std::string("the SVG renderer can not start (") + std::strerror(started) + ")";
    return 1;
  }
  // The reply in full, the errors up to a page (they are only looked at for
  // the allocator's last words), until both pipes end or time runs out.
  const size_t most_reply = sizeof(Reply) + static_cast<size_t>(kSvgPixels) * kSvgPixels;
  std::string got, said;
  bool timed_out = false;
  double deadline = Now() + kSvgWallSeconds;
  pollfd fds[2] = {{reply[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
  char buffer[1 << 16];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    double left = deadline - Now();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    int ready = poll(fds, 2, static_cast<int>(std::ceil(left * 1000)));
    if (ready < 0 && errno != EINTR) {
      timed_out = true;  // no way left to wait for it: ended as if out of time
      break;
    }
    for (pollfd& p : fds) {
      if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(p.fd);
        p.fd = -1;
        continue;
      }
      std::string& into = &p == &fds[0] ? got : said;
      size_t keep = &p == &fds[0] ? most_reply : 4096;
      into.append(buffer, std::min(static_cast<size_t>(n), keep - std::min(keep, into.size())));
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (timed_out) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    *problem = TooLong(kSvgWallSeconds);
    return 1;
  }
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
    *problem = TooLong(kSvgCpuSeconds);
    return 1;
  }
  Reply head;
  bool whole = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got.size() >= sizeof head;
  if (whole) {
    std::memcpy(&head, got.data(), sizeof head);
    size_t body = got.size() - sizeof head;
    whole = head.failed == 1 ? head.length >= 0 && static_cast<size_t>(head.length) == body
                             : head.failed == 0 && head.width > 0 && head.height > 0 &&
                                   head.width <= kSvgPixels && head.height <= kSvgPixels &&
                                   static_cast<size_t>(head.width) * head.height == body;
  }
  if (!whole) {
    // The allocator of the library's Rust half reports an allocation it
    // cannot make, then aborts.
    if (said.find("memory allocation of") != std::string::npos ||
        said.find("out of memory") != std::string::npos) {
      *problem = TooMuchMemory();
    } else if (WIFSIGNALED(status)) {
      *problem =
          std::string("the SVG renderer gave up: it crashed (") + strsignal(WTERMSIG(status)) + ")";
    } else {
      *problem = "the SVG renderer gave up: it ended without a reply";
    }
    return 1;
  }
  if (head.failed == 1) {
    *problem = got.substr(sizeof head);
    return 1;
  }
  mask->width = head.width;
  mask->height = head.height;
  mask->inside.assign(got.begin() + sizeof head, got.end());
  return 0;
}
