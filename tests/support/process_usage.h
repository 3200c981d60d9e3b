// What a process has used so far, from /proc: its CPU time in clock ticks and
// how often its threads were switched out. An idle process changes neither.
#pragma once

#include <sys/types.h>

struct ProcessUsage {
  long cpu_ticks = 0;         // utime + stime of /proc/<pid>/stat
  long context_switches = 0;  // voluntary + involuntary, summed over its threads
  friend bool operator==(const ProcessUsage&, const ProcessUsage&) = default;
};

// False when the process (or its /proc entry) is gone.
bool read_process_usage(pid_t pid, ProcessUsage& usage);
