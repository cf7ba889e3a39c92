// Support for the fuzz targets: one scratch folder per process (under
// $TMPDIR, which fuzz/run.sh points at a folder it removes afterwards), a way
// to hand bytes to code that reads files by name, and a failure report that
// survives -close_fd_mask (the code under test prints a lot).
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/records.h"

inline const char* ScratchDir() {
  static char dir[4096] = "";
  if (dir[0] == '\0') {
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(dir, sizeof dir, "%s/trimaze-fuzz-XXXXXX",
                  tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
    if (mkdtemp(dir) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
  }
  return dir;
}

// Removes the files the last run left in the scratch folder ("." and ".."
// refuse to be unlinked, which is harmless).
inline void EmptyScratchDir() {
  DIR* d = opendir(ScratchDir());
  if (d == nullptr) std::abort();
  while (dirent* e = readdir(d)) unlinkat(dirfd(d), e->d_name, 0);
  closedir(d);
}

// The drawing rectangle a fuzz input chooses with its first four bytes:
// the default one with each side moved by a signed byte times 8 units.
inline Bounds BoundsFromBytes(const uint8_t* data) {
  Bounds bounds = kDefaultBounds;
  bounds.minx += static_cast<int8_t>(data[0]) * 8.0;
  bounds.miny += static_cast<int8_t>(data[1]) * 8.0;
  bounds.maxx += static_cast<int8_t>(data[2]) * 8.0;
  bounds.maxy += static_cast<int8_t>(data[3]) * 8.0;
  return bounds;
}

// Writes the bytes to path, replacing the file. Aborts when that fails: a
// target that silently read nothing would only pretend to fuzz.
inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

// A copy of standard error taken before libFuzzer closes it; set up by
// KeepReportStream() from LLVMFuzzerInitialize.
inline int& ReportFd() {
  static int fd = 2;
  return fd;
}

inline void KeepReportStream() {
  int fd = dup(2);
  if (fd >= 0) ReportFd() = fd;
}

// Reports a broken promise of the code under test and aborts, so that
// libFuzzer keeps the input.
[[noreturn]] inline void FuzzFail(const char* target, const char* what) {
  dprintf(ReportFd(), "%s: %s\n", target, what);
  std::abort();
}
