// What a process has used so far, from /proc: its CPU time in clock ticks and
// how often its threads were switched out. An idle process changes neither.
// Also the one reader of /proc/<pid>/stat and of a process's threads that
// the benchmarks' process meter (bench/process_meter.h) builds on.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

struct ProcessUsage {
  long cpu_ticks = 0;         // utime + stime of /proc/<pid>/stat
  long context_switches = 0;  // voluntary + involuntary, summed over its threads
  friend bool operator==(const ProcessUsage&, const ProcessUsage&) = default;
};

// False when the process (or its /proc entry) is gone.
bool read_process_usage(pid_t pid, ProcessUsage& usage);

// The fields of <proc>/<pid>/stat that measurements read. They are counted
// after the command name, which is in parentheses and may itself hold blanks
// and parentheses.
struct ProcStat {
  char state = 0;       // field 3: R running, S asleep, ...
  long long utime = 0;  // field 14, clock ticks
  long long stime = 0;  // field 15, clock ticks
};
// False when the process (or its entry) is gone or the line is cut short.
bool read_proc_stat(pid_t pid, ProcStat& stat, const std::string& proc = "/proc");

// Calls `visit` with the directory of each of the process's threads
// (<proc>/<pid>/task/<tid>); false when the process is gone.
bool for_each_thread(pid_t pid, const std::function<void(const std::string& task_dir)>& visit,
                     const std::string& proc = "/proc");
