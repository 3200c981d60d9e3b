// heatlog-record: the unattended recorder a timer runs every minute. One run
// takes one real reading exactly as "Log + graph" does (the hottest sensor
// that counts, sensor_scan) and appends it to the history log through the
// same writer. It needs no display and prints nothing when all went well,
// so a timer's journal stays clean.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "history/readings.h"
#include "sensors/sensor_scan.h"
#include "sensors/sensor_selection.h"

// The outside world of one run; the defaults are the real machine. The log
// path follows HEATLOG_LOG, HOME and the user's account (resolve_log_path).
struct RecorderEnv {
  std::string sysfs_root = "/sys";  // holds class/thermal, class/hwmon
  SensorSelection sensors = sensor_selection_from_environment();  // HEATLOG_SENSORS
  SysfsDeadlines deadlines = kRecorderSensorDeadlines;
  std::string reader_marks_dir = default_reader_marks_dir();  // reader_marks
  std::int64_t (*clock)() = system_clock_seconds;             // Unix seconds
  std::FILE* out = stdout;                                    // help, version, --list, --verbose
  std::FILE* err = stderr;                                    // every failure and warning
};

// The usage text printed by --help.
std::string recorder_usage();

// Runs heatlog-record with the command-line arguments `args` (without the
// program name) and returns its exit status:
//   0  a reading was appended, or --help / --version was written to env.out
//      (unflushed: the entry point closes standard output and ends with 1
//      when that fails), or --list found a sensor that counts
//   1  no sensor counted (nothing written, no directory made), the log or
//      the --metrics file could not be opened or written, or there is no
//      safe place for the default log (no home, the private directory
//      refused); one line on env.err (standard error for the last) says which
//   1  also when no sensor reader could be started: "heatlog-record: cannot
//      start the sensor reader: REASON" on env.err, and nothing was read
//   2  an invalid argument, a --metrics file that is the history log (by
//      any path to it), or a HEATLOG_SENSORS selection that chooses no
//      sensor there is (then nothing is written): an error line on env.err.
//      A choosing pattern that matches nothing is named on env.err all the
//      same, an excluding one is not; a source that did not answer in time
//      may be the one a pattern meant, so then neither is an error
// The sensor readers leave their marks in env.reader_marks_dir, so a source
// an earlier run's reader is still stuck on is skipped at once.
// --list prints every source with its value and status, and the hottest,
// on env.out and writes nothing. --verbose adds one line on env.out naming
// the sensor the logged reading came from. --metrics FILE also writes the
// readings to FILE for Prometheus (metrics_file). A sensor that does not
// answer within the deadlines is skipped and named on env.err.
int run_recorder(const std::vector<std::string>& args, const RecorderEnv& env = {});
