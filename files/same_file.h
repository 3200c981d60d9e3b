// Whether two paths lead to one file: what the program writes must never
// land on another file it keeps (the history log under a metrics file, the
// event log under a screenshot), whichever way the two paths spell it.
//
// The files are compared, not the strings: a symbolic link, a hard link,
// "..", "." and doubled slashes all lead to the same identity. A file that is
// not there yet is known by the deepest directory above it that is (its
// device and inode) and the names below that directory, which cannot be links
// since they do not exist; so "a/new.log" and "a/b/../new.log" are one file
// before either is made.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Where a path leads, as far as the file system can tell now.
struct PathIdentity {
  bool known = false;  // false: not even the working directory could be looked at
  dev_t device = 0;    // of the deepest part of the path that exists
  ino_t inode = 0;
  std::string rest;  // the names below it ("/x/y.log"), empty when the whole path exists
};

// The identity of `path`, links followed (at most 40 of them in a row).
PathIdentity path_identity(const std::string& path);

// True when `a` and `b` lead to one file (or one name not yet made). Paths
// whose identity cannot be told are the same only when they are the same
// string. Empty paths name nothing and are never the same file.
bool same_file(const std::string& a, const std::string& b);

// A file the run writes or keeps, with how a message names it ("--metrics",
// "the history log").
struct NamedFile {
  std::string role;
  std::string path;  // empty: not used this run
};

// The first of `outputs` that leads to the same file as an earlier output or
// as any of `kept`, said as "<role> <path> and <role> <path> are one file";
// empty when every output has a file of its own. Two of `kept` may share a
// file: only what the run writes is checked.
std::string same_file_clash(const std::vector<NamedFile>& outputs,
                            const std::vector<NamedFile>& kept);
