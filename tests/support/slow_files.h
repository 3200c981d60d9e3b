// Sensor files that take their time: the tests' FUSE file system
// (tests/tools/slow_files.cpp) mounted on a directory, serving a few files
// of which the slow ones answer a read only after a delay, however the
// reader is interrupted or killed. It ends by itself after its lifetime, and
// whatever still waits on it then gets an error. Mounting needs root and
// /dev/fuse, so the tests mount it in a private mount namespace.
#pragma once

#include <string>
#include <vector>

#include "tests/support/sensor_trees.h"
#include "tests/support/test_util.h"

// A file of the file system: slow ones answer after the delay. A file named
// "/" stands for the listing of the directory: when slow, that is too.
struct SlowFile {
  std::string name;
  std::string contents;
  bool slow = false;
};

// The built program, or empty when libfuse3 was not found.
std::string slow_files_program();

// True when the file system can be mounted here; otherwise `why` says why not.
bool slow_files_possible(std::string& why);

// The argv that mounts the file system on the existing directory
// `mountpoint` and returns once it is mounted.
std::vector<std::string> slow_files_command(const std::string& mountpoint, int delay_ms,
                                            int lifetime_s, const std::vector<SlowFile>& files);
// The same as a line of a shell script.
std::string slow_files_script(const std::string& mountpoint, int delay_ms, int lifetime_s,
                              const std::vector<SlowFile>& files);

// A chip at hwmon5 of `tree` (at /sys) whose files the slow file system
// serves: its name "slowchip" and label "Board" at once, its only input
// (99 degrees, hotter than anything else) after `delay_ms`. The tree gets
// the empty directory to mount on; the script line that mounts it (after the
// tree is laid) is returned.
std::string add_slow_chip(SysfsTree& tree, int delay_ms, int lifetime_s);

// Use at the top of a test that mounts slow files: skips with a clear
// message where that is not possible outside CI, fails in CI.
#define HEATLOG_REQUIRE_SLOW_FILES()                                                               \
  do {                                                                                             \
    std::string heatlog_slow_files_error;                                                          \
    if (!slow_files_possible(heatlog_slow_files_error)) {                                          \
      if (running_in_ci()) FAIL() << "slow FUSE files needed in CI: " << heatlog_slow_files_error; \
      GTEST_SKIP() << "skipping: no slow FUSE files here: " << heatlog_slow_files_error;           \
    }                                                                                              \
  } while (0)
