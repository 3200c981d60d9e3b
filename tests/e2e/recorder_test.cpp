// heatlog-record as a user gets it: installed with `cmake --install` into a
// DESTDIR, with its systemd user units and manual page, and run in a private
// mount namespace whose /sys/class holds a fake sensor tree (root in CI).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/loaded_history.h"
#include "process/version.h"
#include "tests/support/installed_build.h"
#include "tests/support/private_mounts.h"
#include "tests/support/sensor_trees.h"
#include "tests/support/slow_files.h"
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

// A port on 127.0.0.1 that was free a moment ago.
int free_local_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// The body of GET `path` from 127.0.0.1:`port` (HTTP/1.0, so the server
// closes when done); empty when nothing answered.
std::string http_get(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[65536];
      ssize_t got;
      while ((got = read(fd, buffer, sizeof buffer)) > 0)
        response.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  const std::string::size_type body = response.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : response.substr(body + 4);
}

// The prefix the suite installs to: /usr/local, so that for systemd-analyze
// the DESTDIR copy can be mounted where the unit expects it.
const char* const kPrefix = "/usr/local";

const std::string kUsageLine =
    "usage: heatlog-record [--list] [--verbose] [--metrics FILE] [--help] [--version]\n";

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
  const std::vector<std::string> lines =
      lines_of(read_file(home.file(".cache/toolshed/heatlog.log")));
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
    EXPECT_EQ(run.err, "heatlog-record: no temperature sensor found; nothing logged\n");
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
      {read_only + "/heat.log", "heatlog-record: cannot open " + read_only +
                                    "/heat.log for append: Read-only file system\n"},
      {read_only + "/sub/heat.log", "heatlog-record: cannot open " + read_only +
                                        "/sub/heat.log for append: No such file or directory\n"},
      {"/dev/full", "heatlog-record: /dev/full is not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    RunResult run = in_fake_sysfs(
        kFakeSensors,
        "mount -t tmpfs -o ro heatlog-test-ro '" + read_only + "'\nexec \"$RECORDER\"\n",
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
  RunResult run =
      in_fake_sysfs(kFakeSensors, commands, {{"HEATLOG_LOG", log}, {"FAILURES", failures}}, 240000);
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
    EXPECT_EQ(message, "heatlog-record: cannot write " + log + ": No space left on device");
  }
  const std::string text = read_file(copy);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(ok) + 2);  // the first, then one per success
  EXPECT_EQ(lines[0], "1 2.0");
  for (const std::string& line : lines) EXPECT_TRUE(whole_line(line)) << line;
}

// On a tiny tmpfs filled to the last byte, where directories and empty files
// still fit but no byte of data does: a new log or metrics file that cannot
// be written is taken back with every directory made for it, and the
// message gives the reason.
TEST_F(RecorderInstalled, AFailedFirstWriteOnAFullDiskLeavesNothingItMade) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  struct Case {
    const char* log;      // below the tmpfs
    const char* metrics;  // below the tmpfs, or "" for none
    const char* error;    // "LOG" and "METRICS" stand for the full paths
  };
  const Case cases[] = {
      {"heat.log", "", "heatlog-record: cannot write LOG: No space left on device\n"},
      {"logs/2027/heat.log", "", "heatlog-record: cannot write LOG: No space left on device\n"},
      {"kept/new/heat.log", "", "heatlog-record: cannot write LOG: No space left on device\n"},
      {"logs/heat.log", "metrics/heatlog.prom",
       "heatlog-record: cannot write LOG: No space left on device\n"
       "heatlog-record: cannot write METRICS: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    TempDir dir;
    const std::string tiny = dir.file("tiny");
    ASSERT_EQ(mkdir(tiny.c_str(), 0755), 0);
    const std::string log = tiny + "/" + c.log;
    const std::string metrics = *c.metrics ? tiny + "/" + c.metrics : "";
    const std::string listing = dir.file("listing");
    const std::string commands =
        "mount -t tmpfs -o size=8k heatlog-test-tiny \"$TINY\" || exit 90\n"
        "mkdir \"$TINY/kept\"\n"
        "dd if=/dev/zero of=\"$TINY/filler\" bs=512 2>/dev/null\n"
        "dd if=/dev/zero of=\"$TINY/filler\" bs=1 oflag=append conv=notrunc 2>/dev/null\n" +
        std::string(*c.metrics ? "\"$RECORDER\" --metrics \"$METRICS\"\n" : "\"$RECORDER\"\n") +
        "status=$?\n"
        "ls -A \"$TINY\" > \"$LISTING\"\n"
        "exit $status\n";
    RunResult run = in_fake_sysfs(
        kFakeSensors, commands,
        {{"HEATLOG_LOG", log}, {"TINY", tiny}, {"METRICS", metrics}, {"LISTING", listing}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1);
    std::string error = c.error;
    error.replace(error.find("LOG"), 3, log);
    if (*c.metrics) error.replace(error.find("METRICS"), 7, metrics);
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(read_file(listing), "filler\nkept\n");
  }
}

TEST_F(RecorderInstalled, HelpVersionAndBadArguments) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, kUsageLine, ""},
      {{"--version"}, 0, std::string("heatlog-record ") + kHeatlogVersion + "\n", ""},
      {{"--now"}, 2, "", "heatlog-record: unrecognized argument '--now'\n" + kUsageLine},
      {{"-v"}, 2, "", "heatlog-record: unrecognized argument '-v'\n" + kUsageLine},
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
  // A run that hangs all the same is ended, so the timer's next start is not
  // held up.
  EXPECT_EQ(line_value(service, "TimeoutStartSec="), "30s");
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
  EXPECT_EQ(
      line_value(read_file(installed("lib/systemd/user/heatlog-record.service")), "ExecStart="),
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
  for (const std::string& text :
       {std::string("HEATLOG_LOG"), std::string("--help"), std::string("--version"),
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

// The recorder's reading on each machine of the table, as installed, with
// the tree on a tmpfs over /sys in a private mount namespace: the line it
// logs and its listing; the unreadable zones are read as the unprivileged
// user nobody (setpriv), who may not read the root-only one.
TEST_F(RecorderInstalled, EveryMachineOfTheTableReadsRight) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  HEATLOG_REQUIRE_TOOL("setpriv");
  for (const MachineCase& machine : machine_cases()) {
    SCOPED_TRACE(machine.machine);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string log = dir.file("heat.log");
    const std::string as_user =
        machine.as_nobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string script = sysfs_tree_mount_script(machine.tree) + "set +e\n" + as_user +
                               "\"$RECORDER\" --list > \"$DIR/list\" 2> \"$DIR/list.err\"\n"
                               "echo $? > \"$DIR/list.status\"\n" +
                               "exec " + as_user + "\"$RECORDER\"\n";
    RunResult run = run_command(in_private_mounts(script), {{"RECORDER", recorder()},
                                                            {"DIR", dir.path()},
                                                            {"HEATLOG_LOG", log},
                                                            {"HEATLOG_SENSORS", std::nullopt}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(read_file(dir.file("list")), machine.list);
    EXPECT_EQ(read_file(dir.file("list.err")), "");
    EXPECT_EQ(read_file(dir.file("list.status")), machine.logged.empty() ? "1\n" : "0\n");
    EXPECT_EQ(machine_reading_fault(machine, run.status, run.out, run.err, file_exists(log),
                                    read_file(log)),
              "");
    for (const std::string& line : lines_of(read_file(log))) EXPECT_TRUE(whole_line(line)) << line;
  }
}

TEST_F(RecorderInstalled, HeatlogSensorsChoosesAndASelectionThatChoosesNothingFails) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  const MachineCase desktop = dead_inputs_desktop();
  struct Case {
    std::string sensors;
    int status;
    std::string logged;
    std::string err;
  };
  const Case cases[] = {
      {"nct6798/*", 0, "41.5", ""},
      {"*,!k10temp/*", 0, "41.5", ""},
      {"nct6798/AUX*", 1, "", "heatlog-record: no temperature sensor found; nothing logged\n"},
      {"k10temp/*,it87*", 0, "48.1",
       "heatlog-record: HEATLOG_SENSORS: no sensor matches 'it87*'\n"},
      {"it87*,!k10temp/*", 2, "", "heatlog-record: HEATLOG_SENSORS: no sensor matches 'it87*'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensors);
    TempDir dir;
    const std::string log = dir.file("heat.log");
    RunResult run = run_command(
        in_private_mounts(sysfs_tree_mount_script(desktop.tree) + "exec \"$RECORDER\" --verbose\n"),
        {{"RECORDER", recorder()}, {"HEATLOG_LOG", log}, {"HEATLOG_SENSORS", c.sensors}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    if (c.logged.empty()) {
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(file_exists(log));
    } else {
      const std::vector<std::string> lines = lines_of(read_file(log));
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].substr(lines[0].find(' ') + 1), c.logged);
      const std::string from = c.logged == "48.1" ? "k10temp/Tctl" : "nct6798/CPUTIN";
      EXPECT_EQ(run.out,
                "heatlog-record: logged " + c.logged + " C from " + from + " to " + log + "\n");
    }
  }
}

// A hardware monitor whose input takes a minute to answer (the tests' FUSE
// file system mounted as hwmon5): the recorder gives up on it after its
// deadline, names it, and logs the hottest of the others.
TEST_F(RecorderInstalled, ASensorThatDoesNotAnswerIsGivenUpOnAndNamed) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  HEATLOG_REQUIRE_SLOW_FILES();
  MachineCase desktop = dead_inputs_desktop();
  const std::string mount = add_slow_chip(desktop.tree, 60000, 30);
  TempDir dir;
  const std::string log = dir.file("heat.log");
  const std::string script =
      sysfs_tree_mount_script(desktop.tree) + mount +
      "set +e\n"
      "\"$RECORDER\" --list > \"$DIR/list\"; echo $? > \"$DIR/list.status\"\n"
      "HEATLOG_SENSORS='!slowchip/*' \"$RECORDER\" 2> \"$DIR/excluded.err\"\n"
      "exec \"$RECORDER\" --verbose\n";
  const auto start = std::chrono::steady_clock::now();
  RunResult run = run_command(in_private_mounts(script),
                              {{"RECORDER", recorder()},
                               {"DIR", dir.path()},
                               {"HEATLOG_LOG", log},
                               {"HEATLOG_SENSORS", std::nullopt}},
                              50000);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(run.finished) << "the recorder waited for the sensor";
  std::printf("three recorder runs with a sensor stuck for 60 s took %.2f s\n", seconds);
  EXPECT_LT(seconds, 15.0);  // the file system itself gives up after 30 s
  EXPECT_EQ(run.status, 0) << run.err;
  // The first run's reader is still stuck on the input: the last run does
  // not wait for it again, and says since when it has not answered.
  const std::string stuck =
      "heatlog-record: sensor 'slowchip/Board' (/sys/class/hwmon/hwmon5/temp1_input) ";
  EXPECT_EQ(run.err.rfind(stuck + "has not answered since ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find("; skipped\n"), run.err.size() - 10) << run.err;
  EXPECT_EQ(run.out, "heatlog-record: logged 48.1 C from k10temp/Tctl to " + log + "\n");
  const std::string list = read_file(dir.file("list"));
  EXPECT_NE(
      list.find("\n       -  slow         slowchip/Board  (its value did not answer in time)\n"),
      std::string::npos)
      << list;
  EXPECT_NE(list.find("\n    48.1  hottest      k10temp/Tctl\n"), std::string::npos) << list;
  EXPECT_EQ(read_file(dir.file("list.status")), "0\n");
  // Left out by name, it is not even read: nothing to wait for, nothing said.
  EXPECT_EQ(read_file(dir.file("excluded.err")), "");
  const std::vector<std::string> lines = lines_of(read_file(log));
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_EQ(line.substr(line.find(' ') + 1), "48.1");
}

// --metrics on the desktop with one more chip, whose label needs escaping:
// promtool finds nothing to complain about in the file, and a real node
// exporter's textfile collector serves it, the hottest as logged.
TEST_F(RecorderInstalled, MetricsPassPromtoolAndReachANodeExporter) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  std::string promtool, node_exporter;
  HEATLOG_REQUIRE_CACHED_TOOL(promtool, "promtool");
  HEATLOG_REQUIRE_CACHED_TOOL(node_exporter, "prometheus-node-exporter");
  MachineCase desktop = dead_inputs_desktop();
  add_chip(desktop.tree, 7, "platform/quote.0", "quote",
           {{1, "30000", "Board \"A\" \\ left", "", ""}});
  TempDir dir;
  const std::string log = dir.file("heat.log");
  const std::string textfiles = dir.file("textfile");
  const std::string metrics = textfiles + "/heatlog.prom";
  RunResult run = run_command(in_private_mounts(sysfs_tree_mount_script(desktop.tree) +
                                                "exec \"$RECORDER\" --metrics \"$METRICS\"\n"),
                              {{"RECORDER", recorder()},
                               {"HEATLOG_LOG", log},
                               {"METRICS", metrics},
                               {"HEATLOG_SENSORS", std::nullopt}});
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(read_file(log));
  ASSERT_EQ(lines.size(), 1u);
  const std::string logged = lines[0].substr(lines[0].find(' ') + 1);
  EXPECT_EQ(logged, "48.1");

  RunResult lint = run_command({"sh", "-c", "exec \"$PROMTOOL\" check metrics < \"$METRICS\""},
                               {{"METRICS", metrics}, {"PROMTOOL", promtool}});
  ASSERT_TRUE(lint.finished);
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out + lint.err, "");

  const int port = free_local_port();
  ASSERT_GT(port, 0);
  ChildProcess exporter;
  ASSERT_TRUE(
      exporter.start({node_exporter, "--web.listen-address=127.0.0.1:" + std::to_string(port),
                      "--collector.disable-defaults", "--collector.textfile",
                      "--collector.textfile.directory=" + textfiles}));
  std::string served;
  // The exporter takes a moment to listen.
  for (int attempt = 0;
       attempt < 100 && served.find("heatlog_hottest_celsius") == std::string::npos; ++attempt) {
    served = http_get(port, "/metrics");
    if (served.empty() && exporter.wait(100)) break;  // it ended
  }
  exporter.signal(SIGTERM);
  exporter.wait(5000);
  ASSERT_NE(served.find("heatlog_hottest_celsius"), std::string::npos) << served << exporter.err();
  EXPECT_NE(served.find("\nheatlog_hottest_celsius " + logged + "\n"), std::string::npos) << served;
  EXPECT_NE(served.find("\nheatlog_temperature_celsius{sensor=\"k10temp/Tctl\"} 48.125\n"),
            std::string::npos)
      << served;
  EXPECT_NE(
      served.find("\nheatlog_temperature_celsius{sensor=\"quote/Board \\\"A\\\" \\\\ left\"} 30\n"),
      std::string::npos)
      << served;
  // A dead input is no sample.
  EXPECT_EQ(served.find("AUXTIN1"), std::string::npos) << served;
  EXPECT_NE(served.find("\nnode_textfile_scrape_error 0\n"), std::string::npos) << served;
}

}  // namespace
