// heatlog-record: the unattended recorder a timer runs every minute. One run
// takes one real reading exactly as "Log + graph" does (the hottest thermal
// zone or hardware-monitor input) and appends it to the history log through
// the same writer. It needs no display and prints nothing when all went well,
// so a timer's journal stays clean.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "history/readings.h"

// The outside world of one run; the defaults are the real machine. The log
// path follows HEATLOG_LOG, HOME and the user's account (resolve_log_path).
struct RecorderEnv {
  std::string sysfs_root = "/sys";                 // holds class/thermal, class/hwmon
  std::int64_t (*clock)() = system_clock_seconds;  // Unix seconds
  std::FILE* out = stdout;                         // help and version
  std::FILE* err = stderr;                         // every failure
};

// The usage text printed by --help.
std::string recorder_usage();

// Runs heatlog-record with the command-line arguments `args` (without the
// program name) and returns its exit status:
//   0  a reading was appended, or --help / --version was written to env.out
//      (unflushed: the entry point closes standard output and ends with 1
//      when that fails)
//   1  no sensor gave a value (nothing written, no directory made), the
//      log could not be opened or written, or there is no safe place for the
//      default log (no home, the private directory refused); one line on
//      env.err (standard error for the last) says which
//   2  any other argument: an error line and the usage line on env.err
int run_recorder(const std::vector<std::string>& args, const RecorderEnv& env = {});
