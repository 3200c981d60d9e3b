// heatlog-record as a user gets it: installed with `cmake --install` into a
// DESTDIR, with its systemd user units and manual page, and run in a private
// mount namespace whose /sys/class holds a fake sensor tree (root in CI).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "history/loaded_history.h"
#include "common/version.h"
#include "tests/support/installed_build.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_util.h"
#include "tests/support/xvfb_server.h"

namespace {

// "<unix seconds> <degrees with one decimal>", exactly as a writer writes it.
bool whole_line(const std::string& line) {
  HistoryReading reading{};
  return parse_history_line(line.c_str(), reading) &&
         history_line(reading.time, reading.temp_c) == line + "\n";
}

const std::vector<FakeSensor> kFakeSensors = {
    {"thermal/thermal_zone0/temp", "42000"},
    {"thermal/thermal_zone1/temp", "38000"},
    {"hwmon/hwmon0/temp1_input", "43500"},
    {"hwmon/hwmon1/temp2_input", "-5000"},
};

// The prefix the suite installs to: /usr/local, so that for systemd-analyze
// the DESTDIR copy can be mounted where the unit expects it.
const char* const kPrefix = "/usr/local";

class RecorderInstalled : public InstalledBuildTest {
 protected:
  static void SetUpTestSuite() { install_once(kPrefix); }

  static std::string recorder() { return installed("bin/heatlog-record"); }

  // Runs the shell `commands` in a private mount namespace where /sys/class
  // is a tmpfs holding only `sensors`; $RECORDER names the installed
  // program. The tests that use it require private mounts first.
  static RunResult in_fake_sysfs(const std::vector<FakeSensor>& sensors,
                                 const std::string& commands, EnvChanges env = {},
                                 int timeout_ms = 60000) {
    env["RECORDER"] = recorder();
    return run_command(in_private_mounts(fake_sysfs_script(sensors) + "set +e\n" + commands), env,
                       timeout_ms);
  }
};

TEST_F(RecorderInstalled, RecordsTheHottestSensorAsOneLineAndSaysNothing) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  TempDir home;
  const std::string log = home.file("logs/heat.log");
  const std::time_t before = std::time(nullptr);
  RunResult run = in_fake_sysfs(kFakeSensors, "exec \"$RECORDER\"\n",
                                {{"HEATLOG_LOG", log}, {"HOME", home.path()}});
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = lines_of(read_file(log));
  ASSERT_EQ(lines.size(), 1u);
  HistoryReading reading{};
  ASSERT_TRUE(parse_history_line(lines[0].c_str(), reading));
  EXPECT_GE(reading.time, before);
  EXPECT_LE(reading.time, after);
  EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " 43.5");
}

TEST_F(RecorderInstalled, TheDefaultLogIsUnderHome) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  TempDir home;
  RunResult run = in_fake_sysfs(kFakeSensors, "exec \"$RECORDER\"\n",
                                {{"HEATLOG_LOG", std::nullopt}, {"HOME", home.path()}});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(read_file(home.file(".cache/toolshed/heatlog.log")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(whole_line(lines[0])) << lines[0];
}

TEST_F(RecorderInstalled, NoSensorFailsWithoutCreatingAnything) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  TempDir home;
  const std::vector<std::vector<FakeSensor>> trees = {
      {},
      {{"thermal/thermal_zone0/temp", "-300000"}, {"hwmon/hwmon0/name", "99000"}},
  };
  for (const std::vector<FakeSensor>& tree : trees) {
    RunResult run = in_fake_sysfs(tree, "exec \"$RECORDER\"\n",
                                  {{"HEATLOG_LOG", std::nullopt}, {"HOME", home.path()}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "heatlog: no temperature sensor found; nothing logged\n");
    EXPECT_FALSE(file_exists(home.file(".cache")));
  }
}

TEST_F(RecorderInstalled, ALogThatCannotBeWrittenFailsNamingItsPath) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  TempDir dir;
  const std::string read_only = dir.file("ro");
  ASSERT_EQ(mkdir(read_only.c_str(), 0755), 0);
  struct Case {
    std::string log;
    std::string message;
  };
  const Case cases[] = {
      {read_only + "/heat.log",
       "heatlog: cannot open " + read_only + "/heat.log for append: Read-only file system\n"},
      {read_only + "/sub/heat.log",
       "heatlog: cannot open " + read_only + "/sub/heat.log for append: No such file or directory\n"},
      {"/dev/full", "heatlog: /dev/full is not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    RunResult run = in_fake_sysfs(
        kFakeSensors, "mount -t tmpfs -o ro heatlog-test-ro '" + read_only + "'\nexec \"$RECORDER\"\n",
        {{"HEATLOG_LOG", c.log}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
}

TEST_F(RecorderInstalled, FortyRecordersTwentyFiveTimesEachGiveExactly1000WholeLines) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  TempDir dir;
  const std::string log = dir.file("shared.log");
  const std::string failures = dir.file("failures");
  // Forty loops started together, each running the recorder 25 times.
  const std::string commands =
      "i=0\n"
      "while [ $i -lt 40 ]; do\n"
      "  ( j=0; while [ $j -lt 25 ]; do\n"
      "      \"$RECORDER\" || echo \"status $?\" >> \"$FAILURES\"; j=$((j+1)); done ) &\n"
      "  i=$((i+1))\n"
      "done\n"
      "wait\n";
  RunResult run = in_fake_sysfs(kFakeSensors, commands,
                                {{"HEATLOG_LOG", log}, {"FAILURES", failures}}, 240000);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(file_exists(failures)) << read_file(failures);
  const std::string text = read_file(log);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = lines_of(text);
  EXPECT_EQ(lines.size(), 1000u);
  for (const std::string& line : lines) {
    ASSERT_TRUE(whole_line(line) && line.ends_with(" 43.5")) << line;
  }
}

// A tiny tmpfs filled to the last byte holds the log: while it is full every
// run fails and says so, and once space returns every line is whole.
TEST_F(RecorderInstalled, AFullDiskLeavesNoTornLine) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  TempDir dir;
  const std::string tiny = dir.file("tiny");
  ASSERT_EQ(mkdir(tiny.c_str(), 0755), 0);
  const std::string log = tiny + "/heat.log";
  const std::string copy = dir.file("copy.log");
  const std::string commands =
      "mount -t tmpfs -o size=8k heatlog-test-tiny \"$TINY\" || exit 90\n"
      // 6 bytes first, so the disk runs out in the middle of a 16-byte line.
      "printf '1 2.0\\n' > \"$HEATLOG_LOG\"\n"
      "dd if=/dev/zero of=\"$TINY/filler\" bs=512 2>/dev/null\n"
      "dd if=/dev/zero of=\"$TINY/filler\" bs=1 oflag=append conv=notrunc 2>/dev/null\n"
      "ok=0; failed=0; n=0\n"
      "while [ $n -lt 300 ]; do\n"
      "  if \"$RECORDER\" 2>>\"$ERRORS\"; then ok=$((ok+1)); else failed=$((failed+1)); fi\n"
      "  n=$((n+1))\n"
      "done\n"
      "echo \"$ok $failed\"\n"
      "rm \"$TINY/filler\"\n"
      "\"$RECORDER\" || exit 91\n"
      "cp \"$HEATLOG_LOG\" \"$COPY\"\n";
  const std::string errors = dir.file("errors");
  RunResult run = in_fake_sysfs(
      kFakeSensors, commands,
      {{"HEATLOG_LOG", log}, {"TINY", tiny}, {"COPY", copy}, {"ERRORS", errors}}, 120000);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  int ok = -1, failed = -1;
  std::istringstream(run.out) >> ok >> failed;
  EXPECT_GT(ok, 0) << run.out;
  EXPECT_GT(failed, 0) << run.out;
  const std::vector<std::string> messages = lines_of(read_file(errors));
  EXPECT_EQ(messages.size(), static_cast<std::size_t>(failed));
  for (const std::string& message : messages) {
    EXPECT_EQ(message, "heatlog: cannot write " + log + ": No space left on device");
  }
  const std::string text = read_file(copy);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(ok) + 2);  // the first, then one per success
  EXPECT_EQ(lines[0], "1 2.0");
  for (const std::string& line : lines) EXPECT_TRUE(whole_line(line)) << line;
}

TEST_F(RecorderInstalled, HelpVersionAndBadArguments) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: heatlog-record [--help] [--version]\n", ""},
      {{"--version"}, 0, std::string("heatlog-record ") + kHeatlogVersion + "\n", ""},
      {{"--now"}, 2, "",
       "heatlog-record: unrecognized argument '--now'\nusage: heatlog-record [--help] [--version]\n"},
      {{"-v"}, 2, "",
       "heatlog-record: unrecognized argument '-v'\nusage: heatlog-record [--help] [--version]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {recorder()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult run = run_command(argv, {{"DISPLAY", std::nullopt}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out.rfind(c.out_starts, 0), 0u) << run.out;
    if (c.status != 0) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(RecorderInstalled, LinksNoXLibrary) {
  HEATLOG_REQUIRE_TOOL("readelf");
  for (const std::string& program : {recorder(), build_dir() + "/heatlog-record"}) {
    SCOPED_TRACE(program);
    RunResult dynamic = run_command({"readelf", "--dynamic", program});
    ASSERT_TRUE(dynamic.finished);
    ASSERT_EQ(dynamic.status, 0) << dynamic.err;
    ASSERT_NE(dynamic.out.find("(NEEDED)"), std::string::npos) << dynamic.out;
    EXPECT_EQ(dynamic.out.find("libX"), std::string::npos) << dynamic.out;
    // Nor through another library.
    RunResult loaded = run_command({"ldd", program});
    ASSERT_TRUE(loaded.finished);
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_NE(loaded.out.find("libc.so"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.out.find("libX"), std::string::npos) << loaded.out;
  }
  // heatlog itself does need it: the check can tell the two apart.
  RunResult window = run_command({"readelf", "--dynamic", installed("bin/heatlog")});
  EXPECT_NE(window.out.find("libX11"), std::string::npos) << window.out;
}

TEST_F(RecorderInstalled, UnitsAndManualPagesAreInPlace) {
  const std::string service = read_file(installed("lib/systemd/user/heatlog-record.service"));
  const std::string timer = read_file(installed("lib/systemd/user/heatlog-record.timer"));
  ASSERT_FALSE(service.empty());
  ASSERT_FALSE(timer.empty());
  EXPECT_EQ(line_value(service, "Type="), "oneshot");
  // The installed path, without the DESTDIR it was staged in.
  EXPECT_EQ(line_value(service, "ExecStart="), std::string(kPrefix) + "/bin/heatlog-record");
  EXPECT_EQ(line_value(service, "NoNewPrivileges="), "yes");
  EXPECT_EQ(line_value(timer, "OnCalendar="), "minutely");
  EXPECT_EQ(line_value(timer, "WantedBy="), "timers.target");
  EXPECT_TRUE(file_exists(installed("share/man/man1/heatlog-record.1")));
  EXPECT_TRUE(file_exists(installed("share/man/man1/heatlog.1")));
}

TEST_F(RecorderInstalled, TheServiceNamesTheProgramUnderTheInstallPrefix) {
  TempDir stage;
  RunResult install = install_build(stage.path(), "/opt/heat");
  ASSERT_TRUE(install.finished);
  ASSERT_EQ(install.status, 0) << install.err;
  const std::string service =
      read_file(stage.file("opt/heat/lib/systemd/user/heatlog-record.service"));
  EXPECT_EQ(line_value(service, "ExecStart="), "/opt/heat/bin/heatlog-record");
  EXPECT_TRUE(file_exists(stage.file("opt/heat/bin/heatlog-record")));
  // The first install's unit is still its own.
  EXPECT_EQ(line_value(read_file(installed("lib/systemd/user/heatlog-record.service")), "ExecStart="),
            std::string(kPrefix) + "/bin/heatlog-record");
}

TEST_F(RecorderInstalled, SystemdVerifiesTheInstalledUnitsClean) {
  HEATLOG_REQUIRE_TOOL("systemd-analyze");
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  // The units name /usr/local/bin/heatlog-record and man:heatlog-record(1):
  // in a private mount namespace the staged /usr/local is mounted where they
  // expect it, so verify sees the program and the page of this very install.
  // A user manager needs a runtime directory, which a CI job as root lacks.
  TempDir runtime;
  ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
  const std::string units = std::string(kPrefix) + "/lib/systemd/user/";
  const std::string script = "set -e\nmount --bind \"$STAGED\" " + std::string(kPrefix) +
                             "\nexec systemd-analyze --user verify " + units +
                             "heatlog-record.service " + units + "heatlog-record.timer\n";
  RunResult verify = run_command(
      in_private_mounts(script),
      {{"STAGED", destdir_->path() + kPrefix}, {"XDG_RUNTIME_DIR", runtime.path()}}, 60000);
  ASSERT_TRUE(verify.finished);
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  // Warnings come with status 0 too; the units have none.
  EXPECT_EQ(verify.out + verify.err, "");
}

TEST_F(RecorderInstalled, ManualPagePassesMandocLintAndRendersItsSections) {
  HEATLOG_REQUIRE_TOOL("mandoc");
  HEATLOG_REQUIRE_TOOL("man");
  const std::string page = installed("share/man/man1/heatlog-record.1");
  RunResult lint = run_command({"mandoc", "-T", "lint", "-W", "warning", page});
  ASSERT_TRUE(lint.finished);
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out + lint.err, "");
  RunResult shown = run_command({"man", "--warnings=w", "-l", page},
                                {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}, {"MANPAGER", "cat"}});
  ASSERT_TRUE(shown.finished);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
    EXPECT_NE(shown.out.find(std::string("\n") + section + "\n"), std::string::npos)
        << "no section " << section;
  }
  // The version the build knows, in the page's source (rendering may widen
  // the blank).
  EXPECT_NE(read_file(page).find(std::string("heatlog\\-record ") + kHeatlogVersion),
            std::string::npos);
  for (const std::string& text : {std::string("HEATLOG_LOG"), std::string("--help"),
                                  std::string("--version"),
                                  std::string("systemctl --user enable --now heatlog-record.timer")}) {
    EXPECT_NE(shown.out.find(text), std::string::npos) << text << " is not in the page";
  }
  // heatlog's own page points to the recorder.
  RunResult heatlog = run_command({"man", "-l", installed("share/man/man1/heatlog.1")},
                                  {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}, {"MANPAGER", "cat"}});
  ASSERT_TRUE(heatlog.finished);
  const std::string::size_type see_also = heatlog.out.find("\nSEE ALSO\n");
  ASSERT_NE(see_also, std::string::npos);
  EXPECT_NE(heatlog.out.find("heatlog-record(1)", see_also), std::string::npos);
}

}  // namespace
