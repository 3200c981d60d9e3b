// Adding readings to a history log: one real reading (the hottest of the
// kernel's thermal zones and hardware-monitor inputs) or a run of mock
// readings one minute apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "history/log_file.h"
#include "sensors/sensor_scan.h"
#include "sensors/sensor_selection.h"

// The current Unix time from the system clock.
std::int64_t system_clock_seconds();

// The outside world of append_readings; the defaults are the real machine.
struct ReadingEnv {
  std::string sysfs_root = "/sys";  // holds class/thermal, class/hwmon
  SensorSelection sensors = sensor_selection_from_environment();  // HEATLOG_SENSORS
  // The caller waits this long at most, so a sensor that does not answer
  // holds up a window's event loop for half a second, not for as long as
  // the sensor likes.
  SysfsDeadlines deadlines = kWindowSensorDeadlines;
  std::string reader_marks_dir = default_reader_marks_dir();  // reader_marks
  std::int64_t (*clock)() = system_clock_seconds;             // Unix seconds
  std::FILE* out = stdout;                                    // progress messages
  std::FILE* err = stderr;                                    // failures
};

// Temperature of mock reading number i (from 0): 45 + (7i mod 11) + 0.5 (i mod 6).
double mock_temperature(int i);

// `count` mock readings one minute apart, the last one minute before `now`,
// as log lines.
std::string mock_history_lines(int count, std::int64_t now);

// Appends one real reading (mock false) or `count` mock readings ending one
// minute before now (mock true) to the log at `path`, all lines in one write
// (append_history_lines), and says which outcome it was:
//   Appended        "heatlog: logged ..." on env.out
//   NoSensor        no sensor counted: "heatlog: no temperature sensor
//                   found; nothing logged" on env.out; or the selection in
//                   env.sensors chose no sensor there is, or no sensor
//                   reader could be started, which env.err says (then
//                   nothing is read). No file, no directory either way
// A choosing pattern that matched nothing and a sensor that did not answer
// in time are named on env.err; the reading is taken from the others.
//   CannotOpen, NotRegularFile, CannotWrite
//                   append_failure_line on env.err; the log is as it was
// With `trouble`, what env.err was told of the sensors goes there too, on
// one line without the program's name (sensor_trouble; empty when all went
// well), for a window's message line.
AppendOutcome append_readings(const std::string& path, bool mock, int count,
                              const ReadingEnv& env = {}, std::string* trouble = nullptr);

// append_readings in two halves, for a caller that makes the append itself
// (the window, whose appends run where a stuck file system cannot hold it).
// The lines append_readings would write, and the real reading's
// temperature; NoSensor (said as append_readings says it) when there are
// none.
struct TakenReadings {
  AppendOutcome outcome = AppendOutcome::Appended;
  std::string lines;
  double best = 0;
  std::string trouble;  // what the sensors said, as append_readings gives it
};
TakenReadings take_readings(bool mock, int count, const ReadingEnv& env = {});
// Says how the append of `taken` to `path` went, as append_readings does,
// and returns its outcome.
AppendOutcome report_append(const std::string& path, bool mock, int count,
                            const TakenReadings& taken, const AppendResult& result,
                            const ReadingEnv& env = {});
