#include "history/log_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/test_util.h"

namespace {

// ---- resolve_log_path ------------------------------------------------------

std::optional<std::string> account_at_home_u() { return std::string("/home/u"); }
std::optional<std::string> no_account() { return std::nullopt; }
std::optional<std::string> account_at_root() { return std::string("/"); }
std::optional<std::string> account_relative() { return std::string("home/u"); }
std::optional<std::string> account_empty() { return std::string(); }
std::optional<std::string> account_nonexistent() { return std::string("/nonexistent"); }

// The homes of these tests are made up: all of them are there but those
// under /nonexistent and /gone.
bool made_up_home_exists(const std::string& home) {
  return home.rfind("/nonexistent", 0) != 0 && home.rfind("/gone", 0) != 0;
}

// The scratch logs' private directory of a test: `runtime` as
// XDG_RUNTIME_DIR, failures and refusals on `err`.
ScratchEnv scratch_env(const std::string& runtime, std::FILE* err) {
  ScratchEnv env;
  env.runtime_dir = runtime;
  env.uid = geteuid();
  env.fallback_parent = runtime + "/fallback";  // never used while runtime is fine
  env.err = err;
  return env;
}

// HEATLOG_LOG wins; then an absolute HOME; then the account's home from the
// password database; only without one of those the private directory. A
// HOME (or an account home) that is unset, empty, relative or "/" is never
// used: the log would land in /tmp/.cache, under the current directory or
// on "/".
TEST(ResolveLogPath, TheLogNeverLandsInASharedPlace) {
  TempDir runtime;
  const std::string in_private = runtime.file("heatlog.log");
  using Account = std::optional<std::string> (*)();
  struct Case {
    std::optional<std::string> log;
    std::optional<std::string> home;
    Account account;
    std::string expected;
  };
  const Case cases[] = {
      {"/var/x/heat.log", "/home/v", account_at_home_u, "/var/x/heat.log"},
      {"~/not/expanded", "/home/v", account_at_home_u, "~/not/expanded"},
      {"relative.log", std::nullopt, no_account, "relative.log"},  // named: used as it is
      {"", "/home/v", account_at_home_u, "/home/v/.cache/toolshed/heatlog.log"},  // empty = unset
      {std::nullopt, "/home/v", account_at_home_u, "/home/v/.cache/toolshed/heatlog.log"},
      {std::nullopt, "/home/v/", no_account, "/home/v//.cache/toolshed/heatlog.log"},
      {std::nullopt, std::nullopt, account_at_home_u, "/home/u/.cache/toolshed/heatlog.log"},
      {std::nullopt, "", account_at_home_u, "/home/u/.cache/toolshed/heatlog.log"},
      {std::nullopt, "some/dir", account_at_home_u, "/home/u/.cache/toolshed/heatlog.log"},
      {std::nullopt, ".", account_at_home_u, "/home/u/.cache/toolshed/heatlog.log"},
      {std::nullopt, "/", account_at_home_u, "/home/u/.cache/toolshed/heatlog.log"},
      {std::nullopt, "//", account_at_home_u, "/home/u/.cache/toolshed/heatlog.log"},
      {std::nullopt, std::nullopt, no_account, in_private},
      {std::nullopt, "", account_at_root, in_private},
      {std::nullopt, "rel", account_relative, in_private},
      {std::nullopt, std::nullopt, account_empty, in_private},
      // A home that is not there is no home: neither HOME's nor the account's.
      {std::nullopt, "/gone/v", account_at_home_u, "/home/u/.cache/toolshed/heatlog.log"},
      {std::nullopt, std::nullopt, account_nonexistent, in_private},
      {std::nullopt, "/gone/v", account_nonexistent, in_private},
      {std::nullopt, "/nonexistent", account_nonexistent, in_private},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected + " (HOME " + c.home.value_or("unset") + ")");
    CapturedStream err;
    LogPathEnv env;
    env.configured = c.log;
    env.home = c.home;
    env.account_home = c.account;
    env.home_exists = made_up_home_exists;
    env.scratch = scratch_env(runtime.path(), err.get());
    EXPECT_EQ(resolve_log_path(env), c.expected);
    EXPECT_EQ(err.contents(), "");
  }
}

// Without any home, the private directory is made (mode 0700) when it is
// missing and refused when someone else could reach into it: then there is
// no safe place, the path is empty, and the refusal is said.
TEST(ResolveLogPath, WithoutAHomeThePrivateDirectoryIsCheckedFirst) {
  TempDir parent;
  LogPathEnv env;
  env.account_home = no_account;
  CapturedStream err;
  env.scratch.runtime_dir.reset();
  env.scratch.uid = geteuid();
  env.scratch.fallback_parent = parent.path();
  env.scratch.err = err.get();
  const std::string dir = parent.file("heatlog-" + std::to_string(geteuid()));

  EXPECT_EQ(resolve_log_path(env), dir + "/heatlog.log");
  struct stat info {};
  ASSERT_EQ(lstat(dir.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(err.contents(), "");

  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  EXPECT_EQ(resolve_log_path(env), "");
  EXPECT_EQ(err.contents(), "heatlog: refusing the scratch directory " + dir +
                                ": group or others may read or write it (mode 0777)\n");
  EXPECT_FALSE(file_exists(dir + "/heatlog.log"));
}

// The real file system decides whether a home is there: a home that exists
// is taken, one that does not (nor its account's) leaves the private
// directory.
TEST(ResolveLogPath, ReadsTheProcessEnvironmentAndTheFileSystem) {
  TempDir dir;
  ScopedEnv log("HEATLOG_LOG", std::nullopt);
  ScopedEnv home("HOME", dir.path());
  EXPECT_EQ(resolve_log_path(), dir.path() + "/.cache/toolshed/heatlog.log");

  LogPathEnv env;
  env.home = dir.file("missing");
  env.account_home = [] { return std::optional<std::string>("/nonexistent/really"); };
  CapturedStream err;
  env.scratch = scratch_env(dir.path(), err.get());
  EXPECT_EQ(resolve_log_path(env), dir.file("heatlog.log"));
  write_file(dir.file("a-file"), "");
  env.home = dir.file("a-file");  // there, but no directory
  EXPECT_EQ(resolve_log_path(env), dir.file("heatlog.log"));
  EXPECT_EQ(err.contents(), "");

  ScopedEnv named("HEATLOG_LOG", "/elsewhere/heat.log");
  EXPECT_EQ(resolve_log_path(), "/elsewhere/heat.log");
}

// The account's home of the user running the tests, as getent gives it.
TEST(PasswordDatabaseHome, IsTheAccountsHomeDirectory) {
  const RunResult getent =
      run_command({"sh", "-c", "getent passwd \"$(id -u)\" | cut -d: -f6"}, {}, 10000);
  ASSERT_TRUE(getent.finished && getent.status == 0) << getent.err;
  if (getent.out.empty()) {
    EXPECT_EQ(password_database_home(), std::nullopt);  // no entry for the user
  } else {
    EXPECT_EQ(password_database_home(), lines_of(getent.out).front());
  }
}

TEST(ResolveLogPath, LongPathsAreNeverCut) {
  const std::string configured = "/" + std::string(2000, 'a');
  LogPathEnv env;
  env.configured = configured;
  EXPECT_EQ(resolve_log_path(env), configured);
  env.configured.reset();
  env.home = "/" + std::string(1010, 'h');
  env.home_exists = made_up_home_exists;
  EXPECT_EQ(resolve_log_path(env), "/" + std::string(1010, 'h') + "/.cache/toolshed/heatlog.log");
}

}  // namespace
