// The life of one sensor reader process: started by fork(2) with the
// memory it answers in (reader_records) and a pipe whose end tells its
// watcher that it is gone, however it went; it runs a visit over the real
// sysfs and ends. What the caller does with it meanwhile is bounded_sysfs's.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "sensors/reader_marks.h"
#include "sensors/reader_records.h"

// The shared memory, the pipe and the mark of one reader.
struct ChildRun {
  pid_t pid = -1;
  int pipe_read = -1;
  int pipe_write = -1;  // in the child
  ReaderArenaHeader* header = nullptr;
  unsigned char* records = nullptr;
  std::size_t capacity = 0;
  MarkFile mark;
};

// Starts a reader that runs `visit` over the real sysfs, answering from
// `known` what was answered before, and leaves its mark in `marks_dir`
// (none when empty or when it cannot be made). Empty when it runs;
// otherwise why it could not be started ("fork: Resource temporarily
// unavailable"), and nothing was started.
std::string start_child(ChildRun& run, const std::function<void(const SysfsReader&)>& visit,
                        const SysfsAnswers& known, const std::string& marks_dir);

// The caller's copies go (the pipe, the memory; the mark too with
// `remove_mark`, else the reader's lock keeps it).
void release(ChildRun& run, bool remove_mark);

std::int64_t monotonic_ns();
