// The marks sensor readers leave, so that a reader stuck on a source is
// known to every later run of the same user, not only to the process that
// started it. Each reader has a small file in the user's private directory,
// "reader-PID-N", shared with it by mmap: its pid, and while an operation is
// under way, which one (a read, a listing, a link followed), on what path
// and since when. The reader holds an flock(2) on the file for as long as it
// lives; the kernel drops it when the process ends, however it ends, so a
// mark nobody holds is stale and is removed by whoever finds it, and no pid
// can be mistaken for a reused one.
//
// A run that finds a live reader whose operation has gone on longer than its
// own deadline for one read, or that was killed (given up on by its watcher,
// or gone with it) and is still held by its operation, takes that path as
// Slow, since then, without starting a read of its own: however often a
// timer runs, one reader at most is stuck on a source. Marks count only in
// the mount namespace they were made in, where their paths mean the same.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "sensors/reader_records.h"

inline constexpr std::size_t kMarkPathBytes = 4096;

struct ReaderMark {
  std::uint64_t magic = 0;
  // The reader's mount namespace (the inode of /proc/self/ns/mnt; 0: not
  // known): a path is only the same source in the same namespace.
  std::uint64_t mount_namespace = 0;
  std::atomic<std::int32_t> pid{0};
  std::atomic<std::int64_t> began_ns{0};    // CLOCK_MONOTONIC; 0: nothing under way
  std::atomic<std::int64_t> began_unix{0};  // the same moment in Unix seconds
  std::atomic<std::uint32_t> kind{0};       // a SysfsOperation
  std::atomic<std::uint32_t> path_size{0};
  char path[kMarkPathBytes];
};

// A mark made for a reader about to be started.
struct MarkFile {
  int fd = -1;  // holds the lock; the reader inherits it
  ReaderMark* mark = nullptr;
  std::string path;
};

// Where the marks of this user's readers live: heatlog-sensors in
// $XDG_RUNTIME_DIR when that is set, absolute and a directory, otherwise
// /tmp/heatlog-sensors-<uid>. Only the path: the directory is made (mode
// 0700) by the first reader that leaves a mark there, and a directory there
// that is a symbolic link, belongs to another user or lets the group or
// others in is not used at all (its marks could be planted or read).
std::string default_reader_marks_dir();

// A new, locked mark in `dir` (empty: none is made). When the directory or
// the file cannot be had, the result has no mark and the reader runs
// without one: it is then known only to its own process.
MarkFile make_reader_mark(const std::string& dir);

// The reader's own pid, at its start.
void mark_reader_pid(ReaderMark* mark);
// An operation begins, or the one under way ends. Both do nothing without a
// mark.
void mark_begin(ReaderMark* mark, SysfsOperation kind, const std::string& path,
                std::int64_t now_ns);
void mark_end(ReaderMark* mark);

// The watcher's copy goes: unmapped and closed. With `remove` the file goes
// too (the reader is done); otherwise the reader's lock keeps it alive.
void drop_reader_mark(MarkFile& file, bool remove);

// Takes what the live readers of `dir` in this mount namespace are stuck on
// (an operation older than `each_ns`) into `answers` as Slow since then, and
// removes the stale marks.
void take_stuck_marks(const std::string& dir, std::int64_t each_ns, std::int64_t now_ns,
                      SysfsAnswers& answers);
