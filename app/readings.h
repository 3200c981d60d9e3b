// Adding readings to a history log: one real reading (the hottest of the
// kernel's thermal zones and hardware-monitor inputs) or a run of mock
// readings one minute apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// How the log is opened for appending.
enum class AppendOpen {
  // O_APPEND|O_CREAT: an existing log (or a symlink to one) is appended to,
  // never truncated.
  Append,
  // O_APPEND|O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600: the file must not exist
  // yet, in any form. For scratch logs in shared directories such as /tmp.
  CreateExclusive,
};

// The current Unix time from the system clock.
std::int64_t system_clock_seconds();

// The outside world of append_readings; the defaults are the real machine.
struct ReadingEnv {
  std::string sysfs_root = "/sys";                       // holds class/thermal, class/hwmon
  std::int64_t (*clock)() = system_clock_seconds;        // Unix seconds
  std::FILE* out = stdout;                               // progress messages
  std::FILE* err = stderr;                               // failures
  AppendOpen open_mode = AppendOpen::Append;
};

// Temperature of mock reading number i (from 0): 45 + (7i mod 11) + 0.5 (i mod 6).
double mock_temperature(int i);

// The hottest sensor value in degrees under env.sysfs_root, or -273.0 when no
// sensor gave a value above that floor.
double read_max_temperature(const std::string& sysfs_root = "/sys");

// Appends one real reading (mock false) or `count` mock readings ending one
// minute before now (mock true) to the log at `path`. Returns 0 when the run
// completed (also when no sensor gave a value and nothing was written), 1
// when the log could not be opened for appending or the lines could not be
// written.
int append_readings(const std::string& path, bool mock, int count, const ReadingEnv& env = {});
