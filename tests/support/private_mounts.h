// Running a command in a private mount namespace (`unshare -m`, root in CI),
// where a test may mount what it likes without touching the machine: a fake
// sensor tree over /sys/class, a tiny file system that runs full.
#pragma once

#include <string>
#include <vector>

#include "tests/support/sensor_trees.h"
#include "tests/support/test_util.h"

// True when `unshare -m` is permitted here; otherwise `why` holds its error.
// Probed once per test binary.
bool private_mounts_allowed(std::string& why);

// `script` run by sh in a private mount namespace: the argv to start.
std::vector<std::string> in_private_mounts(const std::string& script);

// A sensor file below /sys/class and its contents in millidegrees.
struct FakeSensor {
  const char* path;
  const char* millidegrees;
};

// The lines of a script (under `set -e`) that mount a tmpfs over /sys/class
// holding only `sensors`.
std::string fake_sysfs_script(const std::vector<FakeSensor>& sensors);

// The lines of a script (under `set -e`) that mount a tmpfs over all of /sys
// and lay `tree` on it, links into /sys/devices and all.
std::string sysfs_tree_mount_script(const SysfsTree& tree);

// Use at the top of a test that needs a private mount namespace: skips with
// a clear message where it is not permitted outside CI, fails in CI.
#define HEATLOG_REQUIRE_PRIVATE_MOUNTS()                                                      \
  do {                                                                                        \
    std::string heatlog_mounts_error;                                                         \
    if (!private_mounts_allowed(heatlog_mounts_error)) {                                      \
      if (running_in_ci())                                                                    \
        FAIL() << "private mount namespaces needed in CI: " << heatlog_mounts_error;          \
      GTEST_SKIP() << "skipping: unshare -m is not permitted here: " << heatlog_mounts_error; \
    }                                                                                         \
  } while (0)
