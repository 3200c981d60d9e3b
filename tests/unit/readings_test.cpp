/*
 * Checks append_readings, which appends either one real reading from a sensor tree or a run of
 * mock readings to a log, and checks the mock temperatures on their own. build_tree lays out fake
 * sensor files under a temporary root, and env() ties a ReadingEnv to that root, a fixed clock and
 * two captured streams. The tests then compare the outcome, the log's text and the messages with
 * exact values. Tests that loop over cases give each case its own streams, so one case's messages
 * cannot show up in the next. The tests of failed opens and writes also check that files already
 * there keep their contents.
 */
#include "history/readings.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/loaded_history.h"
#include "files/parent_directories.h"
#include "sensors/sensor_scan.h"
#include "sensors/sensor_selection.h"
#include "tests/support/test_util.h"

namespace {

// Mock times count back from this value and a real reading carries it unchanged, so the times
// written out in the expected lines below change with it.
constexpr std::int64_t kNow = 1700000000;
std::int64_t fixed_clock() { return kNow; }

// A fake sysfs tree: paths relative to the root, each with its contents.
struct SensorFile {
  std::string path;
  std::string contents;
};

void build_tree(const TempDir& root, const std::vector<SensorFile>& files) {
  for (const SensorFile& f : files) {
    std::string full = root.file(f.path);
    make_parent_directories(full);
    write_file(full, f.contents);
  }
}

// Runs `body` in a child process whose files may not grow beyond `bytes`
// (writes past it fall short instead of raising SIGXFSZ); the child's exit
// status, or -1.
template <typename Body>
int in_child_with_file_limit(rlim_t bytes, Body body) {
  // Anything still buffered at the fork would exist in both processes and could be written twice,
  // so it is flushed first.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The default action of SIGXFSZ ends the process. Ignored, it lets write() fail with EFBIG,
    // which is the path the caller wants to see.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      bytes, bytes
    };
    // The limit is set only in the child and cannot touch the test process. Status 100 keeps a
    // failed setup apart from the 0 and 1 that the body returns.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    const int status = body();
    // _exit does not flush stdio, so messages the body left in a captured stream would be lost to
    // the parent without this flush.
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  // A child ended by a signal also gives -1, so a crash cannot pass for a status that the body
  // returned.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ReadingsTest : public ::testing::Test {
 protected:
  // Builds a new ReadingEnv on each call, so a test may change its copy freely. The streams still
  // belong to the fixture, and sensors keeps the default that ReadingEnv gives it.
  ReadingEnv env() {
    ReadingEnv e;
    e.sysfs_root = sysfs.path();
    e.clock = fixed_clock;
    e.out = out.get();
    e.err = err.get();
    return e;
  }
  TempDir sysfs;
  TempDir logs;
  CapturedStream out;
  CapturedStream err;
};

TEST(MockTemperature, FollowsTheFormula) {
  const double first[] = {45.0, 52.5, 49.0, 56.5, 53.0, 49.5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mock_temperature(i), first[i]) << i;
  EXPECT_EQ(mock_temperature(11), 47.5);
  EXPECT_EQ(mock_temperature(100), 54.0);
  EXPECT_EQ(mock_temperature(511), 47.5);
  // The exact values above are samples; this loop holds the range for the first 600 indexes, with
  // both 45.0 and 57.5 allowed.
  for (int i = 0; i < 600; ++i) {
    ASSERT_GE(mock_temperature(i), 45.0);
    ASSERT_LE(mock_temperature(i), 57.5);
  }
}

TEST_F(ReadingsTest, RealReadingTakesTheHottestOfAllSensors) {
  // The two 99000 files are hotter than any real input, so taking either by mistake would change
  // the result. The empty, non-numeric and out-of-range files must be passed over without a
  // message, which leaves 65500 to be logged as 65.5.
  build_tree(sysfs, {
                        {"class/thermal/thermal_zone0/temp", "40000\n"},
                        {"class/thermal/thermal_zone1/temp", "65500\n"},
                        {"class/thermal/thermal_zone2/temp", ""},  // empty
                        {"class/hwmon/hwmon0/temp1_input", "30000\n"},
                        {"class/hwmon/hwmon0/temp2_input", "-300000\n"},
                        {"class/hwmon/hwmon0/temp3_input", "hot\n"},  // no integer
                        {"class/hwmon/hwmon0/name", "99000\n"},       // not a temperature input
                        {"class/thermal/cooling_device0/temp", "99000\n"},
                    });
  // Files that cannot be read: a directory named like a sensor file and a
  // dangling symlink (root can read anything chmod 000).
  ASSERT_EQ(mkdir(sysfs.file("class/hwmon/hwmon1").c_str(), 0755), 0);
  // A directory can be opened for reading but read() on it fails, while the dangling link below
  // already fails at open, so both kinds of failure are covered.
  ASSERT_EQ(mkdir(sysfs.file("class/hwmon/hwmon1/temp1_input").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(sysfs.file("class/thermal/thermal_zone3").c_str(), 0755), 0);
  ASSERT_EQ(symlink("/nonexistent/heatlog-sensor",
                    sysfs.file("class/thermal/thermal_zone3/temp").c_str()),
            0);

  std::string path = logs.file("heat.log");
  EXPECT_EQ(append_readings(path, false, 1, env()), AppendOutcome::Appended);
  EXPECT_EQ(read_file(path), "1700000000 65.5\n");
  EXPECT_EQ(out.contents(), "heatlog: logged 65.5 C to " + path + "\n");
  EXPECT_EQ(err.contents(), "");
}

TEST_F(ReadingsTest, MaximumOverBothKindsOfSensor) {
  struct Case {
    std::vector<SensorFile> files;
    std::string logged;  // empty: no sensor
  };
  // Values are rounded to one decimal only when written: 71250 is exactly 71.25, a tie that goes
  // to the even digit and gives 71.2, and -127999 is accepted as -127.999 and then shown as
  // -128.0. The -12500 case shows that a maximum may be negative, so zero cannot serve as the
  // starting value.
  const Case cases[] = {
      {{{"class/hwmon/hwmon3/temp7_input", "71250"}, {"class/thermal/thermal_zone0/temp", "40000"}},
       "71.2"},
      {{{"class/thermal/thermal_zone9/temp", "-12500"}}, "-12.5"},
      {{{"class/thermal/thermal_zone0/temp", "-300000"}}, ""},
      {{{"class/thermal/thermal_zone0/temp", "-273000"}}, ""},
      // Below -128 degrees no sensor that works reports anything.
      {{{"class/thermal/thermal_zone0/temp", "-272999"}}, ""},
      {{{"class/thermal/thermal_zone0/temp", "-127999"}}, "-128.0"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    TempDir root;
    build_tree(root, c.files);
    CapturedStream o, e;
    ReadingEnv environment = env();
    environment.sysfs_root = root.path();
    environment.out = o.get();
    environment.err = e.get();
    const std::string path = logs.file("max.log");
    // The cases share one log path. Without the removal, a case would append to the line of the
    // one before and the comparison of the whole file would fail.
    std::remove(path.c_str());
    const AppendOutcome outcome = append_readings(path, false, 1, environment);
    EXPECT_EQ(outcome, c.logged.empty() ? AppendOutcome::NoSensor : AppendOutcome::Appended);
    EXPECT_EQ(c.logged.empty() ? "" : read_file(path),
              c.logged.empty() ? "" : "1700000000 " + c.logged + "\n");
  }
}

TEST_F(ReadingsTest, APatternThatChoosesNothingIsNamedAndASelectionThatChoosesNothingReadsNothing) {
  build_tree(sysfs, {{"class/thermal/thermal_zone0/temp", "50000\n"},
                     {"class/thermal/thermal_zone0/type", "acpitz\n"}});
  const std::string path = logs.file("heat.log");
  ReadingEnv environment = env();
  // The zone's name is acpitz, from its type file, so neither pattern matches although a sensor
  // with a good value exists.
  environment.sensors = parse_sensor_selection("nvme*,gpu*");
  std::string trouble;
  EXPECT_EQ(append_readings(path, false, 1, environment, &trouble), AppendOutcome::NoSensor);
  EXPECT_EQ(err.contents(),
            "heatlog: HEATLOG_SENSORS: no sensor matches 'nvme*'\n"
            "heatlog: HEATLOG_SENSORS: no sensor matches 'gpu*'\n");
  // What the window's message line shows: what standard error was told.
  EXPECT_EQ(trouble,
            "HEATLOG_SENSORS: no sensor matches 'nvme*'; "
            "HEATLOG_SENSORS: no sensor matches 'gpu*'");
  EXPECT_EQ(out.contents(), "");
  EXPECT_FALSE(file_exists(path));
  // One pattern that chose nothing beside one that did: named, and logged.
  environment.sensors = parse_sensor_selection("acpitz,nvme*,!amdgpu/*");
  EXPECT_EQ(append_readings(path, false, 1, environment, &trouble), AppendOutcome::Appended);
  EXPECT_EQ(trouble, "HEATLOG_SENSORS: no sensor matches 'nvme*'");
  EXPECT_EQ(read_file(path), "1700000000 50.0\n");
  // The patterns come from the environment by default.
  ScopedEnv chosen("HEATLOG_SENSORS", "!acpitz");
  // HEATLOG_SENSORS has to be set before this object is made, because its default patterns are
  // taken from the environment then.
  ReadingEnv from_environment;
  EXPECT_EQ(from_environment.sensors.patterns.size(), 1u);
  EXPECT_TRUE(from_environment.sensors.patterns[0].excludes);
}

TEST_F(ReadingsTest, NoSensorLogsNothingAndSaysSo) {
  build_tree(sysfs, {{"class/thermal/thermal_zone0/temp", "-300000\n"}});
  // Two missing levels above the log show that the sensors are read before any directory is made.
  std::string path = logs.file("not/yet/heat.log");
  EXPECT_EQ(append_readings(path, false, 1, env()), AppendOutcome::NoSensor);
  EXPECT_EQ(out.contents(), "heatlog: no temperature sensor found; nothing logged\n");
  EXPECT_EQ(err.contents(), "");
  EXPECT_FALSE(file_exists(logs.file("not")));  // not even the directories
}

TEST_F(ReadingsTest, MockRunsStepBySixtySecondsUpToAMinuteAgo) {
  std::string path = logs.file("new/dirs/mock.log");
  EXPECT_EQ(append_readings(path, true, 24, env()), AppendOutcome::Appended);
  EXPECT_EQ(out.contents(), "heatlog: logged 24 mock readings to " + path + "\n");
  EXPECT_EQ(err.contents(), "");
  std::vector<std::string> lines = lines_of(read_file(path));
  ASSERT_EQ(lines.size(), 24u);
  // Reading i of n is stamped now - 60 * n + 60 * i. With n = 24 the first is 1700000000 - 1440 =
  // 1699998560 and the last is 1380 seconds later, 1699999940.
  EXPECT_EQ(lines[0], "1699998560 45.0");
  EXPECT_EQ(lines[1], "1699998620 52.5");
  EXPECT_EQ(lines[23], "1699999940 54.5");  // one minute before the clock
  for (int i = 0; i < 24; ++i) {
    HistoryReading r{};
    ASSERT_TRUE(parse_history_line(lines[i].c_str(), r));
    EXPECT_EQ(r.time, kNow - 60 * 24 + 60 * i);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.1f", mock_temperature(i));
    EXPECT_EQ(lines[i].substr(lines[i].find(' ') + 1), expected);
  }
}

TEST_F(ReadingsTest, AppendingNeverTruncates) {
  std::string path = logs.file("twice.log");
  write_file(path, "1 20.0\n");
  ASSERT_EQ(append_readings(path, true, 24, env()), AppendOutcome::Appended);
  ASSERT_EQ(append_readings(path, true, 24, env()), AppendOutcome::Appended);
  std::string text = read_file(path);
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 49u);
  EXPECT_EQ(lines[0], "1 20.0");
  EXPECT_EQ(lines[1], lines[25]);
  EXPECT_EQ(lines[24], lines[48]);
}

TEST_F(ReadingsTest, AppendingFollowsASymlinkedLog) {
  std::string target = logs.file("real.log");
  write_file(target, "1 20.0\n");
  std::string link = logs.file("link.log");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(append_readings(link, true, 2, env()), AppendOutcome::Appended);
  EXPECT_EQ(read_file(target), "1 20.0\n1699999880 45.0\n1699999940 52.5\n");
}

TEST_F(ReadingsTest, OpenFailureReportsAndLeavesEverythingAsItWas) {
  build_tree(sysfs, {{"class/thermal/thermal_zone0/temp", "50000"}});
  write_file(logs.file("file"), "keep\n");
  ASSERT_EQ(mkdir(logs.file("dir.log").c_str(), 0755), 0);
  // The first path is itself a directory; the second needs a directory where a regular file
  // stands. Both must end in the same message, for mock and real readings alike.
  const std::string paths[] = {logs.file("dir.log"), logs.file("file/below.log")};
  for (const std::string& path : paths) {
    for (bool mock : {true, false}) {
      SCOPED_TRACE(path + (mock ? " mock" : " real"));
      CapturedStream o, e;
      ReadingEnv environment = env();
      environment.out = o.get();
      environment.err = e.get();
      EXPECT_EQ(append_readings(path, mock, 3, environment), AppendOutcome::CannotOpen);
      EXPECT_EQ(e.contents(), "heatlog: cannot open " + path + " for append\n");
      EXPECT_EQ(o.contents(), "");
    }
  }
  EXPECT_EQ(read_file(logs.file("file")), "keep\n");
}

TEST_F(ReadingsTest, AFileThatIsNotRegularIsRefusedForBothKinds) {
  alarm(20);  // an append that blocks fails the test instead of hanging it
  build_tree(sysfs, {{"class/thermal/thermal_zone0/temp", "50000"}});
  const std::string fifo = logs.file("fifo.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // With O_NONBLOCK a read-only open of a FIFO returns at once although nobody writes yet; without
  // it the open would wait for a writer.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // opening for writing works
  ASSERT_GE(reader, 0);
  for (const std::string& path : {std::string("/dev/full"), std::string("/dev/null"), fifo}) {
    for (bool mock : {true, false}) {
      SCOPED_TRACE(path + (mock ? " mock" : " real"));
      CapturedStream o, e;
      ReadingEnv environment = env();
      environment.out = o.get();
      environment.err = e.get();
      EXPECT_EQ(append_readings(path, mock, 5, environment), AppendOutcome::NotRegularFile);
      EXPECT_EQ(e.contents(), "heatlog: " + path + " is not a regular file\n");
      EXPECT_EQ(o.contents(), "");
    }
  }
  char byte;
  // Zero means end of file: the pipe is empty and no writer holds it open any more.
  EXPECT_EQ(read(reader, &byte, 1), 0);  // nothing went into the pipe
  close(reader);
  alarm(0);
}

TEST_F(ReadingsTest, AShortWriteIsUndoneAndSaid) {
  // A file size limit makes the file system take only part of the lines.
  build_tree(sysfs, {{"class/thermal/thermal_zone0/temp", "50000"}});
  const std::string path = logs.file("limited.log");
  // The limit holds for the captured streams too, so the log is made larger
  // than the message that will be written about it.
  std::string before;
  for (int i = 0; i < 40; ++i) before += "1 20.0\n";
  write_file(path, before);
  for (bool mock : {true, false}) {
    SCOPED_TRACE(mock ? "mock" : "real");
    CapturedStream o, e;
    ReadingEnv environment = env();
    environment.out = o.get();
    environment.err = e.get();
    // The log holds 40 lines of 7 bytes, 280 in all, so the limit is 285. A new line such as
    // "1700000000 50.0" takes 16 bytes with its newline, so only 5 bytes of it fit. The log must
    // be back at 280 bytes afterwards, which also gives the second pass the same start.
    const int status = in_child_with_file_limit(before.size() + 5, [&] {
      return append_readings(path, mock, 24, environment) == AppendOutcome::CannotWrite ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(e.contents(), "heatlog: cannot write " + path + ": File too large\n");
    EXPECT_EQ(o.contents(), "");
    EXPECT_EQ(read_file(path), before);
  }
}

}  // namespace
