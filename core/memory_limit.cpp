#include "core/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double kUncheckedBytes = 1 << 20;

// The first number in the file at path; false when there is none ("max").
bool ReadNumber(const std::string& path, double* value) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  unsigned long long n = 0;
  bool ok = std::fscanf(f, "%llu", &n) == 1;
  std::fclose(f);
  if (ok) *value = static_cast<double>(n);
  return ok;
}

double ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  int read = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  return read == 2 ? static_cast<double>(resident) * sysconf(_SC_PAGESIZE) : 0;
}

// The room a control group hierarchy leaves: the smallest limit less usage
// over the group and every group above it. Version 2 names the group on a
// line "0::path"; version 1 on a line "N:...memory...:path".
double GroupRoom() {
  double room = 1e300;
  std::FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (f == nullptr) return room;
  struct Hierarchy {
    const char* root;
    const char* limit;
    const char* usage;
    std::string group;
    bool found;
  } hierarchies[] = {
      {"/sys/fs/cgroup", "/memory.max", "/memory.current", "", false},
      {"/sys/fs/cgroup/memory", "/memory.limit_in_bytes", "/memory.usage_in_bytes", "", false},
  };
  char line[4096];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char* controllers = std::strchr(line, ':');
    char* path = controllers != nullptr ? std::strchr(controllers + 1, ':') : nullptr;
    if (path == nullptr) continue;
    std::string names(controllers + 1, path);
    Hierarchy* h = nullptr;
    if (names.empty()) h = &hierarchies[0];
    if (("," + names + ",").find(",memory,") != std::string::npos) h = &hierarchies[1];
    if (h == nullptr) continue;
    h->group = path + 1;
    h->found = true;
  }
  std::fclose(f);
  for (Hierarchy& h : hierarchies) {
    if (!h.found) continue;
    std::string& group = h.group;
    while (!group.empty() && (group.back() == '\n' || group.back() == '/')) group.pop_back();
    for (;;) {
      std::string dir = h.root + group;
      double limit = 0, usage = 0;
      if (ReadNumber(dir + h.limit, &limit) && ReadNumber(dir + h.usage, &usage))
        room = std::min(room, limit - usage);
      if (group.empty()) break;
      group.erase(group.rfind('/'));
    }
  }
  return room;
}

}  // namespace

double AvailableMemory() {
  double resident = ResidentBytes();
  double room = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) - resident;
  rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    room = std::min(room, static_cast<double>(rl.rlim_cur) - resident);
  room = std::min(room, GroupRoom());
  return room > 0 ? room : 0;
}

bool MemoryFits(double bytes) {
  // Reading the limits costs more than a small need: a book checks every
  // maze, and its mazes are small.
  if (bytes <= kUncheckedBytes) return true;
  return bytes <= AvailableMemory();
}
