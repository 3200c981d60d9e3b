// What another process has spent, read from /proc: CPU time of all its
// threads, the bytes it passed through read and write calls, its peak
// resident memory, and whether it is asleep in a given system call.
//
// The whole-process benchmark reads heatlog and the X server this way before
// and after a burst of pointer motion, and uses the sleep test to know that
// both have finished with an event without asking either of them.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>

struct ProcessSample {
  bool ok = false;
  long long ticks = 0;          // utime + stime of /proc/<pid>/stat, in clock ticks
  long long run_ns = 0;         // on-CPU time of every thread (schedstat), nanoseconds
  long long read_bytes = 0;     // rchar of /proc/<pid>/io
  long long written_bytes = 0;  // wchar
  long long read_calls = 0;     // syscr
  long long write_calls = 0;    // syscw
};

// Sum over the process's threads. A missing io file (another user's process)
// leaves the I/O fields 0 but the sample ok.
ProcessSample sample_process(pid_t pid, const std::string& proc = "/proc");

// later - earlier, field by field (ok when both were).
ProcessSample difference(const ProcessSample& later, const ProcessSample& earlier);

// VmHWM of /proc/<pid>/status in KiB; -1 when it cannot be read.
long peak_resident_kib(pid_t pid, const std::string& proc = "/proc");

// Clock ticks per second, for turning ticks into time.
long ticks_per_second();

// True when the process's main thread is asleep (state S) inside one of
// `syscalls` (numbers as in <sys/syscall.h>). A thread that was woken, by a
// write to its socket for example, is runnable at once, so "asleep in its
// wait" after the stimulus was delivered means it has consumed it.
bool asleep_in(pid_t pid, std::span<const long> syscalls, const std::string& proc = "/proc");

// The system calls an X client's event loop and an X server wait in.
std::span<const long> event_loop_waits();
std::span<const long> server_waits();

// Waits until `client` is asleep in its event loop and `server` in its wait,
// checked as client, server, client again so that a last reply or event the
// server sent cannot have woken the client in between. The condition is only
// observable by looking, so this polls with a 20 microsecond pause. False
// after `timeout_ms`.
bool wait_until_both_idle(pid_t client, pid_t server, int timeout_ms,
                          const std::string& proc = "/proc");

// Both processes as a user's next event finds them: asleep in their waits,
// and neither of their threads has run for `quiet_ms` (the schedstat run
// times of every thread unchanged across the spell), so their caches have
// gone cold the way they do between a user's clicks. With `quiet_ms` 0 it
// only waits for both to be idle. `client` and `server` are sampled at the
// end of the spell: the start of what comes next. ok is false after
// `timeout_ms`.
struct QuietStart {
  bool ok = false;
  ProcessSample client;
  ProcessSample server;
};
QuietStart wait_until_quiet(pid_t client, pid_t server, int quiet_ms, int timeout_ms,
                            const std::string& proc = "/proc");
