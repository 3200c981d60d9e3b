// Sysfs reads that cannot hang their caller. A sysfs file whose driver takes
// its time (a sensor on a slow bus, or a FUSE file system mounted there)
// blocks a read for as long as it likes, and a thread blocked in such a read
// cannot be ended: a process does not finish exiting while one of its
// threads waits for a FUSE answer. So the reads are made by a child process
// that the caller watches: every read and listing has a deadline of its own
// and all of them together one more; a child that overruns is given up on
// (killed: it ends once its read returns, and its reads there are said to be
// slow), and a fresh child goes on with what is left. The caller then reads
// the answers back in its own process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sensors/reader_records.h"
#include "sensors/sysfs_files.h"

struct SysfsDeadlines {
  std::chrono::milliseconds each;   // one read or listing
  std::chrono::milliseconds whole;  // everything one visit reads
};

// Runs `visit` in a child process, with a reader there that goes to the real
// sysfs under the deadlines, and returns a reader that gives the same
// answers again without any I/O. Run over it, a visit that decides what to
// read next by what it read (as a sensor scan does) reads exactly what the
// child read and sees what the child saw; what did not answer in time, and
// what the child never got to before `whole` ran out, reads as Slow.
// The child shares nothing with the caller's descriptors (standard input and
// output are /dev/null there, an X connection or a lock is never held
// longer by it), takes the default action for the signals that end a
// program (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE), none blocked, is
// called "heatlog-sensors" (ps -C heatlog-sensors), and is killed when the
// thread that started it ends. It leaves its mark in `marks_dir`
// (reader_marks; none when empty), and what the live readers there are stuck
// on reads as Slow at once, without a read of this visit.
// Nothing is ever read without the deadlines: where no child can be started
// (fork, pipe2 or mmap fail), `failure` says which call failed and why, and
// what no earlier child answered reads as Slow.
struct BoundedSysfs {
  SysfsReader answers;
  std::string failure;  // "fork: Resource temporarily unavailable"; empty when all went well
};
BoundedSysfs bounded_sysfs_visit(const std::function<void(const SysfsReader&)>& visit,
                                 const SysfsDeadlines& deadlines,
                                 const std::string& marks_dir = {});

// The children given up on, process-wide, for as long as they may still be
// stuck: each with the path of the operation it is stuck on. While one is,
// that path answers Slow at once, so a window or a sampling thread that reads
// the same sensor again and again waits for it once and never leaves a
// second child stuck on it. Each bounded visit first reaps the ones that
// have ended. The record is never destroyed: an exit hook or a thread may
// still use it while the process ends.
struct AbandonedSysfsReads {
  struct Child {
    pid_t pid = -1;
    std::string path;  // empty: a child on its way out, to be reaped
    SysfsOperation kind = SysfsOperation::Read;
    std::int64_t since = 0;  // Unix seconds
  };
  std::mutex mutex;
  std::vector<Child> children;
};
AbandonedSysfsReads& abandoned_sysfs_reads();
