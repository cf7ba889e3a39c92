#include "app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

bool closed_at_start[3];

#ifdef __EMSCRIPTEN__
// Under Node the module keeps descriptors of its own, always open, over the
// process's; this asks whether the process's own was closed at start. Node
// itself reopens a closed one on /dev/null for reading and writing, which no
// shell redirection of a standard stream does. Elsewhere (a browser) there
// is nothing to ask.
// clang-format off
EM_JS(int, NodeDescriptorClosed, (int fd), {
  if (typeof process === 'undefined' || !process.versions || !process.versions.node ||
      typeof require !== 'function')
    return 0;
  try {
    var fs = require('fs');
    var st = fs.fstatSync(fd);
    if (!st.isCharacterDevice() || st.rdev !== 259) return 0;  // not /dev/null (1, 3)
    var flags = /flags:[^0-7]*([0-7]+)/.exec(fs.readFileSync('/proc/self/fdinfo/' + fd, 'utf8'));
    return flags && (parseInt(flags[1], 8) & 3) === 2 ? 1 : 0;
  } catch (e) {
    return e.code === 'EBADF' ? 1 : 0;
  }
});
// clang-format on
#endif

}  // namespace

void SecureStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
#ifdef __EMSCRIPTEN__
    if (NodeDescriptorClosed(fd)) closed_at_start[fd] = true;
#endif
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    // The lowest free number is fd itself, the lower ones being open.
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool ClosedAtStart(int fd) { return fd >= 0 && fd < 3 && closed_at_start[fd]; }
