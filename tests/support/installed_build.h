// The build tree the tests run from and installing it, as a distribution
// package would, into a temporary DESTDIR (once for a whole suite); and the
// checks for the tools that the checks of the installed files rely on.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/test_util.h"

// The build directory: the executable sits at its top, so it is the one to
// install from.
std::string build_dir();

// The cmake that configured the build, so the install uses the same version.
std::string cmake_command();

// `cmake --install` of the build under `prefix` into the DESTDIR `destdir`
// (none when empty), with `env` changed for it: where the user units go
// depends on HOME and XDG_DATA_HOME at install time.
RunResult install_build(const std::string& destdir, const std::string& prefix, EnvChanges env = {});

// Copies the source tree into `to` as a fresh clone has it, without build
// directories, for a test that builds a tree of its own.
RunResult copy_source_tree(const std::string& to);

// A suite whose tests share one install of the build, made before the first
// of them: its SetUpTestSuite calls install_once with the prefix. A test
// fails at once when that install did not work.
class InstalledBuildTest : public ::testing::Test {
 protected:
  static void install_once(const std::string& prefix);
  static void TearDownTestSuite();
  void SetUp() override;

  // `relative` below the prefix inside the DESTDIR.
  static std::string installed(const std::string& relative);

  static TempDir* destdir_;
  static RunResult* install_;
  static std::string prefix_;
};

// What follows `key` on the first line of `text` that starts with it.
std::optional<std::string> line_value(const std::string& text, const std::string& key);

// Use at the top of a test that needs a tool (from a Debian package) on
// PATH: missing outside CI is a skip, in CI a failure.
#define HEATLOG_REQUIRE_TOOL(name)                                                     \
  do {                                                                                 \
    if (find_on_path(name).empty()) {                                                  \
      if (running_in_ci()) FAIL() << "needed in CI: " << name << " not found on PATH"; \
      GTEST_SKIP() << "skipping: " << name << " not found on PATH";                    \
    }                                                                                  \
  } while (0)

// The cache of the outside programs that come only in packages with a
// service (promtool, the node exporter), unpacked there by scripts/test.sh
// instead of installed: $HEATLOG_TEST_TOOLS, else
// $XDG_CACHE_HOME/heatlog-test-tools, else ~/.cache/heatlog-test-tools.
std::string test_tools_dir();

// The program `name` in the cache's bin/, else on PATH; empty when neither
// has it.
std::string cached_test_tool(const std::string& name);

// Use at the top of a test that needs such a program: sets `path` to it;
// missing outside CI is a skip, in CI a failure.
#define HEATLOG_REQUIRE_CACHED_TOOL(path, name)                                           \
  do {                                                                                    \
    path = cached_test_tool(name);                                                        \
    if (path.empty()) {                                                                   \
      HEATLOG_MISSING_HERE(name << " is neither in " << test_tools_dir()                  \
                                << "/bin nor on PATH (bash scripts/test.sh unpacks it)"); \
    }                                                                                     \
  } while (0)
