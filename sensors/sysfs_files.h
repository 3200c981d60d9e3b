// The two things a sensor scan does to sysfs: read a small file and list the
// paths a pattern matches. Done directly here; bounded_sysfs does them in a
// child process, watched with deadlines, and gives back the same answers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A sysfs file is read up to this many bytes: more than any value or name
// needs, so a file that holds more (200 MB of '7') is read no further.
inline constexpr std::size_t kSysfsReadLimit = 128;

enum class SysfsStatus {
  Read,        // the file was read (or the pattern listed)
  Missing,     // nothing at the path (also a dangling link)
  Unreadable,  // nothing read: a directory, a FIFO, an empty file, no permission, an I/O error
  Slow,        // did not answer in time (bounded_sysfs)
};

struct SysfsFile {
  SysfsStatus status = SysfsStatus::Missing;
  std::string text;   // at most kSysfsReadLimit bytes
  bool whole = true;  // false: the file holds more than kSysfsReadLimit bytes
  // Slow only: when an earlier reader got stuck there and still is (Unix
  // seconds); 0 when it was this visit that waited for it.
  std::int64_t stuck_since = 0;
};

// A path a pattern matched, and when asked for, the identity of what it
// leads to (links followed): the same file reached by two paths has the same
// identity. Both are 0 when not asked for or not found.
struct SysfsEntry {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

struct SysfsListing {
  SysfsStatus status = SysfsStatus::Read;  // Read or Slow
  std::vector<SysfsEntry> entries;         // in the order glob(3) sorts them
  std::int64_t stuck_since = 0;            // as SysfsFile's
};

// What a scan reads through. `resolve` answers with the path that `path`
// leads to, every link followed, as the text of a SysfsFile (Missing when
// nothing is there).
struct SysfsReader {
  std::function<SysfsFile(const std::string& path)> read;
  std::function<SysfsListing(const std::string& pattern, bool identify)> list;
  std::function<SysfsFile(const std::string& path)> resolve;
};

// Reads the file at `path` without blocking on it as a FIFO would: opened
// non-blocking, with one read(2) of one byte more than the limit, which a
// regular file (a sysfs attribute included) answers with all it has up to
// that size. A directory, a FIFO and an empty file are Unreadable: nothing
// could be read from them.
SysfsFile read_sysfs_file(const std::string& path);

// The paths matching the absolute `pattern`, whose parts may hold the
// wildcards of glob(7) ('*' does not match a leading '.'), sorted; each
// looked up with stat(2) when `identify`. A pattern that matches nothing, or
// a directory that cannot be read, lists nothing. Unlike glob(3) it does
// not stat every entry on the way: a directory is simply opened, so a
// listing costs a few system calls per directory.
SysfsListing list_sysfs(const std::string& pattern, bool identify);

// The canonical path of `path` (realpath(3)): Read with it as the text, or
// Missing.
SysfsFile resolve_sysfs_path(const std::string& path);

// read_sysfs_file, list_sysfs and resolve_sysfs_path, in the calling thread.
SysfsReader direct_sysfs_reader();
