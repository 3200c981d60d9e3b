// heatlog-record in-process: its arguments, its one line, its silence on
// success and its statuses, against a fake sysfs tree.
#include "recorder/recorder.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/loaded_history.h"
#include "process/version.h"
#include "recorder/metrics_file.h"
#include "tests/support/test_util.h"

namespace {

// A clock that stands still makes the logged lines exact; runs in one test all carry this time.
std::int64_t fixed_clock() { return 1700000000; }

// Gives each test an empty sensor tree, a log path under its own temporary directory and captured
// streams. HEATLOG_LOG is how the recorder learns of the path, since run() does not pass it.
class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The history directory is not made here, so a test can tell whether a run made it. The
    // variable sits in an optional because its value is known only once logs exists.
    log_path = logs.file("history/heat.log");
    log.emplace("HEATLOG_LOG", log_path);
  }

  // Makes each directory in the path and then writes the file. For
  // "class/thermal/thermal_zone0/temp" the loop makes class, thermal and thermal_zone0; temp has
  // no slash after it and becomes the file. The second argument is plain file text, so the tests
  // also use it for type, name and label files.
  void add_sensor(const std::string& relative, const std::string& millidegrees) {
    std::string path = sysfs.path();
    std::string::size_type start = 0;
    for (std::string::size_type slash; (slash = relative.find('/', start)) != std::string::npos;
         start = slash + 1) {
      path += "/" + relative.substr(start, slash - start);
      // The result is ignored because the directory may be there already from an earlier sensor
      // file.
      mkdir(path.c_str(), 0755);
    }
    write_file(sysfs.file(relative), millidegrees);
  }

  // Uses a new RecorderEnv for each run but the fixture's streams, so several runs in one test
  // write to the same two.
  int run(const std::vector<std::string>& args) {
    RecorderEnv env;
    env.sysfs_root = sysfs.path();
    env.clock = fixed_clock;
    env.out = out.get();
    env.err = err.get();
    return run_recorder(args, env);
  }

  TempDir sysfs;
  TempDir logs;
  std::string log_path;
  std::optional<ScopedEnv> log;
  CapturedStream out;
  CapturedStream err;
};

TEST_F(RecorderTest, AppendsOneLineAndSaysNothing) {
  add_sensor("class/thermal/thermal_zone0/temp", "41000\n");
  add_sensor("class/hwmon/hwmon2/temp3_input", "63250\n");
  EXPECT_EQ(run({}), 0);
  // 63250 is exactly 63.25, and one decimal rounds that tie to the even digit, 63.2.
  EXPECT_EQ(read_file(log_path), "1700000000 63.2\n");
  EXPECT_EQ(run({}), 0);
  // The second run has the same time and value and still adds its line: equal readings are not
  // merged.
  EXPECT_EQ(read_file(log_path), "1700000000 63.2\n1700000000 63.2\n");
  EXPECT_EQ(out.contents(), "");
  EXPECT_EQ(err.contents(), "");
}

TEST_F(RecorderTest, TheDefaultLogLivesUnderHome) {
  add_sensor("class/thermal/thermal_zone0/temp", "50000");
  TempDir home;
  // SetUp has already set HEATLOG_LOG, and it would win over HOME, so it must be taken away first.
  ScopedEnv unset("HEATLOG_LOG", std::nullopt);
  ScopedEnv at_home("HOME", home.path());
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(read_file(home.file(".cache/toolshed/heatlog.log")), "1700000000 50.0\n");
}

TEST_F(RecorderTest, NoSensorWritesNothingAndFails) {
  add_sensor("class/thermal/thermal_zone0/temp", "-300000");
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(err.contents(), "heatlog-record: no temperature sensor found; nothing logged\n");
  EXPECT_EQ(out.contents(), "");
  EXPECT_FALSE(file_exists(logs.file("history")));  // not even the directory
}

TEST_F(RecorderTest, ALogThatCannotBeWrittenIsNamedWithTheReason) {
  // A sensor that works is needed here; without one the run would stop at "no temperature sensor
  // found" and not reach the log.
  add_sensor("class/thermal/thermal_zone0/temp", "50000");
  write_file(logs.file("file"), "x");
  ASSERT_EQ(mkfifo(logs.file("fifo").c_str(), 0600), 0);
  const std::string too_long = logs.path() + "/" + std::string(1100, 'l');
  struct Case {
    std::string path;
    std::string message;
  };
  // The paths fail at different steps. The first has a regular file where a directory is needed.
  // The FIFO has no reader, and a non-blocking open for writing then fails with ENXIO instead of
  // waiting. /dev/null opens but is refused for its type. The last is a single name of 1100 bytes,
  // over the 255 that Linux file systems commonly allow.
  const Case cases[] = {
      {logs.file("file/heat.log"), "heatlog-record: cannot open " + logs.file("file/heat.log") +
                                       " for append: Not a directory\n"},
      {logs.file("fifo"), "heatlog-record: cannot open " + logs.file("fifo") +
                              " for append: No such device or address\n"},  // no reader
      {"/dev/null", "heatlog-record: /dev/null is not a regular file\n"},
      {too_long, "heatlog-record: cannot open " + too_long + " for append: File name too long\n"},
  };
  for (const Case& c : cases) {
    // Only the first 80 characters are shown, to keep the very long path out of the failure
    // output.
    SCOPED_TRACE(c.path.substr(0, 80));
    // Takes the place of the fixture's HEATLOG_LOG for this one case.
    ScopedEnv configured("HEATLOG_LOG", c.path);
    CapturedStream o, e;
    RecorderEnv env;
    env.sysfs_root = sysfs.path();
    env.out = o.get();
    env.err = e.get();
    EXPECT_EQ(run_recorder({}, env), 1);
    EXPECT_EQ(e.contents(), c.message);
    EXPECT_EQ(o.contents(), "");
  }
  EXPECT_EQ(read_file(logs.file("file")), "x");
}

TEST_F(RecorderTest, AShortWriteIsUndoneAndNamed) {
  add_sensor("class/thermal/thermal_zone0/temp", "50000");
  ASSERT_EQ(mkdir(logs.file("history").c_str(), 0755), 0);
  std::string before;
  for (int i = 0; i < 30; ++i) before += "1 20.0\n";  // longer than the message
  write_file(log_path, before);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Left at its default, SIGXFSZ would kill the child and the WIFEXITED check below would fail.
    signal(SIGXFSZ, SIG_IGN);
    // The log is 30 lines of 7 bytes, 210 in all, so the limit is 214 and only 4 bytes of the new
    // 16-byte line fit.
    const rlim_t bytes = before.size() + 4;
    struct rlimit limit {
      bytes, bytes
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    // _exit skips the stdio flush, so the message counts only if it has left the buffer by the
    // time run() returns.
    _exit(run({}));
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(err.contents(), "heatlog-record: cannot write " + log_path + ": File too large\n");
  EXPECT_EQ(read_file(log_path), before);
}

TEST_F(RecorderTest, HelpVersionAndBadArguments) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string usage_line =
      "usage: heatlog-record [--list] [--verbose] [--metrics FILE] [--help] [--version]\n";
  // Bad usage gives status 2, apart from the 1 of a run that fails. Help wins over --verbose, an
  // empty --metrics= counts as a missing file, and --version and --verbose take no value.
  const Case cases[] = {
      {{"--help"}, 0, recorder_usage(), ""},
      {{"-h"}, 0, recorder_usage(), ""},
      {{"--verbose", "--help"}, 0, recorder_usage(), ""},
      {{"--version"}, 0, std::string("heatlog-record ") + kHeatlogVersion + "\n", ""},
      {{"--bogus"}, 2, "", "heatlog-record: unrecognized argument '--bogus'\n" + usage_line},
      {{"now"}, 2, "", "heatlog-record: unrecognized argument 'now'\n" + usage_line},
      {{""}, 2, "", "heatlog-record: unrecognized argument ''\n" + usage_line},
      {{"--version=2"},
       2,
       "",
       "heatlog-record: unrecognized argument '--version=2'\n" + usage_line},
      {{"--metrics"}, 2, "", "heatlog-record: --metrics needs a file\n" + usage_line},
      {{"--metrics="}, 2, "", "heatlog-record: --metrics needs a file\n" + usage_line},
      {{"--list", "--metrics", "m.prom"},
       2,
       "",
       "heatlog-record: --list only reads; it does not go with --metrics\n" + usage_line},
      {{"--list", "--verbose=1"},
       2,
       "",
       "heatlog-record: unrecognized argument '--verbose=1'\n" + usage_line},
  };
  // With a sensor that works, a run that wrongly went on to take a reading would leave a log, so
  // the check for no log at the end means something.
  add_sensor("class/thermal/thermal_zone0/temp", "50000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    CapturedStream o, e;
    RecorderEnv env;
    env.sysfs_root = sysfs.path();
    env.out = o.get();
    env.err = e.get();
    EXPECT_EQ(run_recorder(c.args, env), c.status);
    EXPECT_EQ(o.contents(), c.out);
    EXPECT_EQ(e.contents(), c.err);
  }
  // rfind with position 0 matches only at the start, so the full help must open with the same line
  // that errors print.
  EXPECT_EQ(recorder_usage().rfind(usage_line, 0), 0u);
  EXPECT_FALSE(file_exists(log_path));  // none of these took a reading
  EXPECT_FALSE(file_exists("m.prom"));
}

TEST_F(RecorderTest, VerboseNamesTheSensorTheReadingCameFrom) {
  add_sensor("class/thermal/thermal_zone0/temp", "41000\n");
  add_sensor("class/thermal/thermal_zone0/type", "acpitz\n");
  add_sensor("class/hwmon/hwmon2/temp3_input", "63250\n");
  add_sensor("class/hwmon/hwmon2/temp3_label", "Tctl\n");
  add_sensor("class/hwmon/hwmon2/name", "k10temp\n");
  EXPECT_EQ(run({"--verbose"}), 0);
  // The hottest sensor is named by its hwmon name and its own label, joined by a slash. The cooler
  // acpitz is not mentioned.
  EXPECT_EQ(out.contents(),
            "heatlog-record: logged 63.2 C from k10temp/Tctl to " + log_path + "\n");
  EXPECT_EQ(err.contents(), "");
  EXPECT_EQ(read_file(log_path), "1700000000 63.2\n");
}

TEST_F(RecorderTest, MetricsGoToTheirFileBesideTheLog) {
  add_sensor("class/thermal/thermal_zone0/temp", "41000\n");
  add_sensor("class/thermal/thermal_zone0/type", "acpitz\n");
  add_sensor("class/hwmon/hwmon2/temp3_input", "63250\n");
  add_sensor("class/hwmon/hwmon2/temp3_label", "Tctl \"hot\" \\ side\n");
  // At 255 degrees this would be the hottest by far if it counted, so it must be missing from both
  // the samples and the maximum.
  add_sensor("class/hwmon/hwmon2/temp4_input", "255000\n");  // dead: no sample
  add_sensor("class/hwmon/hwmon2/name", "k10temp\n");
  const std::string metrics = logs.file("textfile/heatlog.prom");  // its directory is made
  // Samples keep the full value, 63.25, while the hottest repeats the rounded 63.2 of the log.
  // Quotes and backslashes in the label come out with a backslash before them.
  const std::string expected =
      "# HELP heatlog_temperature_celsius Temperature of each sensor that counted in the last "
      "heatlog reading.\n"
      "# TYPE heatlog_temperature_celsius gauge\n"
      "heatlog_temperature_celsius{sensor=\"acpitz\"} 41\n"
      "heatlog_temperature_celsius{sensor=\"k10temp/Tctl \\\"hot\\\" \\\\ side\"} 63.25\n"
      "# HELP heatlog_hottest_celsius The last heatlog reading: the hottest sensor that counted, "
      "as logged.\n"
      "# TYPE heatlog_hottest_celsius gauge\n"
      "heatlog_hottest_celsius 63.2\n";
  EXPECT_EQ(run({"--metrics", metrics}), 0);
  EXPECT_EQ(read_file(metrics), expected);
  EXPECT_EQ(read_file(log_path), "1700000000 63.2\n");
  EXPECT_EQ(err.contents(), "");

  // Nothing counts any more: the file keeps its families and loses its samples.
  add_sensor("class/thermal/thermal_zone0/temp", "-300000\n");
  add_sensor("class/hwmon/hwmon2/temp3_input", "hot\n");
  // The file is given as --metrics=FILE this time, so both spellings are covered. The run fails
  // for want of a sensor but must still rewrite the metrics, or old temperatures would go on being
  // read as current.
  EXPECT_EQ(run({"--metrics=" + metrics}), 1);
  std::string families;
  // The # lines of the first result are exactly what should remain.
  for (const std::string& line : lines_of(expected)) {
    if (line.rfind("#", 0) == 0) families += line + "\n";
  }
  EXPECT_EQ(read_file(metrics), families);
  EXPECT_EQ(read_file(log_path), "1700000000 63.2\n");
  // No temporary file is left behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(logs.file("textfile"))) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "heatlog.prom");
  }
  EXPECT_EQ(entries, 1);
}

// Whatever bytes a name holds, its label is valid UTF-8 (a bad byte makes
// the exposition parsers reject the whole file), escaped as the format says.
TEST(MetricsLabels, AreValidUtf8AndEscaped) {
  struct Case {
    std::string name;
    std::string label;
  };
  // Valid two-byte and three-byte characters pass unchanged. Each byte that is not part of a whole
  // character becomes one question mark, so the sequence cut after two of its three bytes gives
  // two.
  const Case cases[] = {
      {"k10temp/Tctl", "k10temp/Tctl"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"bad\xff\xfe x", "bad?? x"},
      {"cut\xe2\x82", "cut??"},
      {"line\nfeed \"q\" \\", "line\\nfeed \\\"q\\\" \\\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scan is built by hand because only metrics_text is under test; 40000 millidegrees must
    // come out as 40, with no decimals.
    SensorScan scan;
    SensorSource source;
    source.name = c.name;
    source.status = SensorStatus::Counted;
    source.has_value = true;
    source.millidegrees = 40000;
    scan.sources.push_back(source);
    scan.hottest = 0;
    EXPECT_NE(
        metrics_text(scan).find("heatlog_temperature_celsius{sensor=\"" + c.label + "\"} 40\n"),
        std::string::npos)
        << metrics_text(scan);
  }
}

TEST_F(RecorderTest, AMetricsFileThatCannotBeReplacedFailsAndKeepsTheReading) {
  add_sensor("class/thermal/thermal_zone0/temp", "41000\n");
  const std::string target = logs.file("elsewhere.prom");
  write_file(target, "kept\n");
  const std::string link = logs.file("link.prom");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkdir(logs.file("dir.prom").c_str(), 0755), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  // A symbolic link is refused, not followed, and a directory cannot be replaced by a file. The
  // link's target is read at the end to show that it was left alone.
  const Case cases[] = {{link, "Too many levels of symbolic links"},
                        {logs.file("dir.prom"), "Is a directory"}};
  int lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CapturedStream o, e;
    RecorderEnv env;
    env.sysfs_root = sysfs.path();
    env.clock = fixed_clock;
    env.out = o.get();
    env.err = e.get();
    EXPECT_EQ(run_recorder({"--metrics", c.path}, env), 1);
    EXPECT_EQ(e.contents(), "heatlog-record: cannot write " + c.path + ": " + c.reason + "\n");
    // The status is 1, yet the reading is in the log. Both cases append to the same log, so the
    // expected count goes from 1 to 2.
    EXPECT_EQ(lines_of(read_file(log_path)).size(), static_cast<std::size_t>(++lines));
  }
  EXPECT_EQ(read_file(target), "kept\n");
}

}  // namespace
