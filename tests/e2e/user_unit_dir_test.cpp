// Where `cmake --install` puts the systemd user units, for every kind of
// prefix, checked against the directories the user's service manager reads
// as `systemd-analyze --user unit-paths` lists them for the same HOME and XDG
// variables; and the HEATLOG_USER_UNIT_DIR override of a fresh configure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/installed_build.h"
#include "tests/support/test_util.h"

namespace {

// The variables that move the user unit path, all unset but for `set`.
EnvChanges user_environment(const std::string& home, const EnvChanges& set = {}) {
  EnvChanges env = {{"HOME", home},
                    {"XDG_DATA_HOME", std::nullopt},
                    {"XDG_DATA_DIRS", std::nullopt},
                    {"XDG_CONFIG_HOME", std::nullopt},
                    {"XDG_CONFIG_DIRS", std::nullopt},
                    {"XDG_RUNTIME_DIR", std::nullopt}};
  for (const auto& [name, value] : set) env[name] = value;
  return env;
}

// The directories a user manager with this environment reads units from.
std::set<std::string> user_unit_paths(const EnvChanges& env) {
  RunResult paths = run_command({"systemd-analyze", "--user", "unit-paths"}, env);
  EXPECT_TRUE(paths.finished);
  EXPECT_EQ(paths.status, 0) << paths.err;
  std::set<std::string> dirs;
  for (const std::string& line : lines_of(paths.out)) dirs.insert(line);
  EXPECT_FALSE(dirs.empty()) << paths.out << paths.err;
  return dirs;
}

bool on_path(const std::set<std::string>& paths, const std::string& dir) {
  return paths.count(dir) != 0;
}

std::string listing(const std::set<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) text += "  " + p + "\n";
  return text;
}

class UserUnitDir : public ::testing::Test {
 protected:
  void SetUp() override { HEATLOG_REQUIRE_TOOL("systemd-analyze"); }
};

TEST_F(UserUnitDir, EveryPrefixOnTheUserUnitPathGetsTheUnitsThere) {
  TempDir home;
  struct Case {
    std::string name;
    bool staged;  // into a DESTDIR, as a package build does
    std::string prefix;
    EnvChanges installer;  // variables of the installing shell
    EnvChanges manager;    // and of the user's service manager
    std::string units;     // where the units must land
  };
  const std::string h = home.path();
  const Case cases[] = {
      {"system", true, "/usr", {}, {}, "/usr/lib/systemd/user"},
      {"local", true, "/usr/local", {}, {}, "/usr/local/lib/systemd/user"},
      {"local, written with a slash", true, "/usr/local/", {}, {}, "/usr/local/lib/systemd/user"},
      {"home", false, h + "/.local", {}, {}, h + "/.local/share/systemd/user"},
      {"home, written loosely",
       false,
       h + "/bin/../.local/",
       {},
       {},
       h + "/.local/share/systemd/user"},
      {"own data home",
       false,
       h + "/data",
       {{"XDG_DATA_HOME", h + "/data/share"}},
       {{"XDG_DATA_HOME", h + "/data/share"}},
       h + "/data/share/systemd/user"},
      // The shell names another data home, but a user manager started by
      // login has none, and reads ~/.local/share/systemd/user.
      {"home, shell with another data home",
       false,
       h + "/.local",
       {{"XDG_DATA_HOME", h + "/elsewhere"}},
       {},
       h + "/.local/share/systemd/user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir stage;
    RunResult install =
        install_build(c.staged ? stage.path() : "", c.prefix, user_environment(h, c.installer));
    ASSERT_TRUE(install.finished);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    EXPECT_EQ(install.err.find("not on the user unit path"), std::string::npos) << install.err;
    const std::string root = c.staged ? stage.path() : "";
    for (const char* unit : {"heatlog-record.service", "heatlog-record.timer"}) {
      EXPECT_TRUE(file_exists(root + c.units + "/" + unit)) << unit << "\n" << install.out;
    }
    const std::set<std::string> paths = user_unit_paths(user_environment(h, c.manager));
    EXPECT_TRUE(on_path(paths, c.units)) << c.units << " is not among\n" << listing(paths);
  }
}

// What the user of a per-user install does next, and what failed when the
// units sat in ~/.local/lib/systemd/user: the timer is found and enabled.
TEST_F(UserUnitDir, APerUserInstallsTimerCanBeEnabled) {
  HEATLOG_REQUIRE_TOOL("systemctl");
  TempDir home;
  const EnvChanges env = user_environment(home.path());
  RunResult install = install_build("", home.file(".local"), env);
  ASSERT_TRUE(install.finished);
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  // No user manager runs here, so the timer is enabled but not started.
  RunResult enable = run_command({"systemctl", "--user", "enable", "heatlog-record.timer"}, env);
  ASSERT_TRUE(enable.finished);
  EXPECT_EQ(enable.status, 0) << enable.out << enable.err;
  const std::string wanted =
      home.file(".config/systemd/user/timers.target.wants/heatlog-record.timer");
  char target[4096] = {};
  const ssize_t length = readlink(wanted.c_str(), target, sizeof target - 1);
  ASSERT_GT(length, 0) << wanted << " is no link";
  EXPECT_EQ(std::string(target, static_cast<std::size_t>(length)),
            home.file(".local/share/systemd/user/heatlog-record.timer"));

  RunResult state = run_command({"systemctl", "--user", "is-enabled", "heatlog-record.timer"}, env);
  EXPECT_EQ(state.out, "enabled\n") << state.err;
  // The service it starts names the program of this install.
  EXPECT_EQ(line_value(read_file(home.file(".local/share/systemd/user/heatlog-record.service")),
                       "ExecStart="),
            home.file(".local/bin/heatlog-record"));
}

// A prefix the service manager does not read keeps the units below it, and
// the install says what to do about it.
TEST_F(UserUnitDir, APrefixOffThePathIsNamedInANote) {
  TempDir home;
  TempDir stage;
  RunResult install = install_build(stage.path(), "/opt/heat", user_environment(home.path()));
  ASSERT_TRUE(install.finished);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  EXPECT_TRUE(file_exists(stage.file("opt/heat/lib/systemd/user/heatlog-record.timer")));
  EXPECT_FALSE(
      on_path(user_unit_paths(user_environment(home.path())), "/opt/heat/lib/systemd/user"));
  EXPECT_NE(install.err.find("heatlog: /opt/heat/lib/systemd/user is not on the user unit path"),
            std::string::npos)
      << install.err;
  EXPECT_NE(install.err.find("HEATLOG_USER_UNIT_DIR"), std::string::npos) << install.err;
}

// HEATLOG_USER_UNIT_DIR of a configure wins over the rule: an absolute
// directory as it is, a relative one below the install prefix. Only the units
// are installed, so the tree is configured and never built.
TEST_F(UserUnitDir, TheCacheVariableOverridesTheDirectory) {
  TempDir tree;
  const std::string generator =
      line_value(read_file(build_dir() + "/CMakeCache.txt"), "CMAKE_GENERATOR:INTERNAL=")
          .value_or("Ninja");
  struct Case {
    std::string value;
    std::string prefix;
    std::string units;
  };
  const Case cases[] = {
      {"share/systemd/user", "/usr", "/usr/share/systemd/user"},
      {"/etc/systemd/user", "/usr/local", "/etc/systemd/user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    RunResult configure =
        run_command({cmake_command(), "-S", HEATLOG_SOURCE_DIR, "-B", tree.path(), "-G", generator,
                     "-DBUILD_TESTING=OFF", "-DHEATLOG_USER_UNIT_DIR=" + c.value},
                    {}, 120000);
    ASSERT_TRUE(configure.finished);
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    TempDir stage;
    RunResult install = run_command({cmake_command(), "--install", tree.path(), "--prefix",
                                     c.prefix, "--component", "user-units"},
                                    {{"DESTDIR", stage.path()}}, 60000);
    ASSERT_TRUE(install.finished);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    EXPECT_TRUE(file_exists(stage.path() + c.units + "/heatlog-record.timer")) << install.out;
    EXPECT_EQ(
        line_value(read_file(stage.path() + c.units + "/heatlog-record.service"), "ExecStart="),
        c.prefix + (c.prefix.back() == '/' ? "" : "/") + "bin/heatlog-record");
    // Nothing else of the component went anywhere.
    EXPECT_FALSE(file_exists(stage.path() + c.prefix + "/lib/systemd/user"));
  }
}

}  // namespace
