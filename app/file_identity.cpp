/*
 * Resolves a path to a device and inode, following dangling links by hand so that files not yet
 * made can be compared too.
 */
#include "app/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

int InheritedDescriptor(const char* name) {
  if (std::strcmp(name, "/dev/stdout") == 0) return 1;
  if (std::strcmp(name, "/dev/stderr") == 0) return 2;
  const char* digits = nullptr;
  if (std::strncmp(name, "/dev/fd/", 8) == 0) digits = name + 8;
  if (std::strncmp(name, "/proc/self/fd/", 14) == 0) digits = name + 14;
  // Requiring a digit first keeps out the spaces and signs strtol would accept, as in
  // "/dev/fd/-1".
  if (digits == nullptr || *digits < '0' || *digits > '9') return -1;
  char* end = nullptr;
  long fd = std::strtol(digits, &end, 10);
  return *end == '\0' && fd <= INT_MAX ? static_cast<int>(fd) : -1;
}

FileIdentity IdentityOf(const std::string& given) {
  FileIdentity id;
  id.inherited = InheritedDescriptor(given.c_str()) >= 0;
  std::string name = given;
  // As many links as the system itself follows.
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
      id.known = id.exists = true;
      id.regular = S_ISREG(st.st_mode);
      id.device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
      id.dev = st.st_dev;
      id.ino = st.st_ino;
      return id;
    }
    size_t slash = name.rfind('/');
    // Keeps the slash, so "/a" gives "/" and a relative link target can be appended directly:
    // "out/a" linking to "b" becomes "out/b".
    std::string folder = slash == std::string::npos ? "./" : name.substr(0, slash + 1);
    char target[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length > 0) {  // a link to a file still to be made
      target[length] = '\0';
      name = target[0] == '/' ? std::string(target) : folder + target;
      continue;
    }
    if (stat(folder.c_str(), &st) != 0) return id;
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    return id;
  }
  // A cycle of links ends here with known still false.
  return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  // Existing files have an empty leaf, so hard links match; for absent ones the leaf separates
  // names within one folder.
  return a.known && b.known && a.exists == b.exists && a.dev == b.dev && a.ino == b.ino &&
         a.leaf == b.leaf;
}
