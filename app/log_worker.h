// The window's reads and appends of a history log, made where a file system
// that stops answering (a stale NFS or sshfs home) cannot hold the window.
// A read stuck in such a file system cannot be ended, and a process does not
// finish exiting, nor let go of its X connection, while one of its threads
// waits there. So each read or append is made by a child process: it closes
// every descriptor it inherited (the X connection among them) before it
// touches the file, sends its answer through a pipe that the event loop
// waits on beside the X connection, and ends. A child that does not answer
// by its deadline is given up on: killed (it ends once its read returns, or
// when the window's process ends) and remembered as stuck on its path, so
// that the same path answers "stuck" at once, without another child, until
// the stuck one has ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "history/log_file.h"
#include "history/log_reader.h"

// How long a child may take before it is given up on.
inline constexpr int kLogAnswerMs = 2000;

// What a child does with the log at `path`.
struct LogTask {
  enum class Kind : std::uint8_t {
    Read,    // read_history_file
    Append,  // append_history_lines with `lines`, then read_history_file
  };
  Kind kind = Kind::Read;
  std::string path;
  std::string lines;
};

// What it found.
struct LogAnswer {
  AppendResult append;  // Append only
  HistoryRead read;
};

// One child at work, watched by the event loop. pid -1: none.
struct LogJob {
  pid_t pid = -1;
  int fd = -1;  // the pipe's reading end, non-blocking
  std::string received;
  std::int64_t due_ms = 0;  // on the monotonic clock
  LogTask task;
};

enum class LogJobStart {
  Started,
  Stuck,        // an earlier child is still stuck on the path: not started
  CannotStart,  // no pipe or no child process; `error` says why
};

// Starts `task` in a child (nothing is read in this process, whatever
// happens), due `answer_ms` after `now_ms`. The job must not be running.
LogJobStart start_log_job(LogJob& job, LogTask task, std::int64_t now_ms, int answer_ms,
                          int& error);

bool log_job_running(const LogJob& job);

enum class LogJobEnd {
  Running,
  Answered,  // `answer` holds what the child found
  Failed,    // the child died without a whole answer
  TimedOut,  // it was given up on (abandon_log_job)
};

// Takes what the child sent so far without blocking; at the end of its pipe
// the answer, past the deadline the job is given up on. The job is no longer
// running unless the result is Running.
LogJobEnd serve_log_job(LogJob& job, std::int64_t now_ms, LogAnswer& answer);

// Waits for the job's end, at most `timeout_ms` (and never past its
// deadline), serving it.
LogJobEnd wait_log_job(LogJob& job, int timeout_ms, LogAnswer& answer);

// How long the event loop may sleep before the job falls due (0 when it is
// overdue); -1 while none runs.
int log_job_wait_ms(const LogJob& job, std::int64_t now_ms);

// Gives up on a running job: the child is killed and remembered as stuck on
// its path until it has ended.
void abandon_log_job(LogJob& job);

// The children given up on, process-wide, for as long as they may still be
// stuck: each with its path. Each start reaps the ones that have ended. Main
// thread only; never destroyed, so an exit hook may still look at it.
struct StuckLogReaders {
  struct Child {
    pid_t pid = -1;
    std::string path;
  };
  std::vector<Child> children;
};
StuckLogReaders& stuck_log_readers();
