#include "history/log_path.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "tests/support/history_reference.h"
#include "tests/support/test_util.h"

namespace {

// ---- resolve_log_path ------------------------------------------------------

TEST(ResolveLogPath, EnvironmentRules) {
  struct Case {
    std::optional<std::string> log;
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {
      {"/var/x/heat.log", "/home/u", "/var/x/heat.log"},
      {"~/not/expanded", "/home/u", "~/not/expanded"},
      {"", "/home/u", "/home/u/.cache/toolshed/heatlog.log"},  // empty acts as unset
      {std::nullopt, "/home/u", "/home/u/.cache/toolshed/heatlog.log"},
      {std::nullopt, std::nullopt, "/tmp/.cache/toolshed/heatlog.log"},
      {"", std::nullopt, "/tmp/.cache/toolshed/heatlog.log"},
      {std::nullopt, "", "/.cache/toolshed/heatlog.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv log("HEATLOG_LOG", c.log);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(resolve_log_path(), c.expected);
  }
}

TEST(ResolveLogPath, LongPathsAreNeverCut) {
  const std::string configured = "/" + std::string(2000, 'a');
  ScopedEnv log("HEATLOG_LOG", configured);
  EXPECT_EQ(resolve_log_path(), configured);
  ScopedEnv none("HEATLOG_LOG", std::nullopt);
  ScopedEnv home("HOME", std::string(1010, 'h'));
  EXPECT_EQ(resolve_log_path(), std::string(1010, 'h') + "/.cache/toolshed/heatlog.log");
}

}  // namespace
