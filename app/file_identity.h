// Which file a path names, for the checks of the output plan: one rule for
// "these two paths are one file", and the names that stand for a
// descriptor the process inherited.
#pragma once

#include <sys/types.h>

#include <string>

// The descriptor a name such as /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N stands for, or -1 for any other name. Such a name is
// written through a copy of the descriptor, so that a page sent to a
// redirected standard output lands where the shell sent it.
int InheritedDescriptor(const char* name);

// A file as the file system knows it: its device and inode when it exists
// (through any chain of symbolic links), else, for a name whose links lead
// to nothing yet, its folder's device and inode and its last name, which is
// the file an output would make there. So two names of one file compare
// equal whether it exists or not.
struct FileIdentity {
  bool known = false;   // it exists, or its folder does
  bool exists = false;  // dev and ino are the file's own; else its folder's
  bool regular = false;
  bool device = false;     // a character or block device
  bool inherited = false;  // the name stands for an inherited descriptor
  dev_t dev = 0;
  ino_t ino = 0;
  std::string leaf;  // for a file still to be made: its last name
};

FileIdentity IdentityOf(const std::string& name);

// Whether two identities are one file: both known and alike.
bool SameFile(const FileIdentity& a, const FileIdentity& b);
