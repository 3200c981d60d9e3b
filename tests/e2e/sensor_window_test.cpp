// The window's readings on sensor trees laid out as real machines have them
// (a tmpfs over /sys in heatlog's private mount namespace, root in CI): a
// sensor that does not answer (the tests' FUSE file system, whose reads
// answer after a minute) is skipped and named by "Log + graph" and never
// holds up a close, not even while the event log samples every second; and
// the sensors chosen with HEATLOG_SENSORS. Each case times the window's
// answer to a close request; only a bound far above it that shows nothing
// hung is asserted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/event_log_watch.h"
#include "tests/support/private_mounts.h"
#include "tests/support/sensor_trees.h"
#include "tests/support/slow_files.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"

namespace {

constexpr int kButtonY = 562;
constexpr int kLogButtonX = 110;
// The slow files answer after a minute; the file system ends itself (and
// with it every read still waiting) after 40 s, well after each case.
constexpr int kSlowDelayMs = 60000;
constexpr int kSlowLifetimeS = 40;
// Far above the half second the window waits at most for its sensors.
constexpr double kHangSeconds = 5.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sends the close request and waits for the exit; the seconds it took, or
// a negative number when the window did not close within 20 s.
double timed_close(XDriver& driver, HeatlogRun& run) {
  const auto start = std::chrono::steady_clock::now();
  driver.send_delete_window(run.window());
  if (!run.child().wait(20000)) return -1;
  return seconds_since(start);
}

class SensorWindow : public DriverTest {
 protected:
  // Starts heatlog with `args` on `tree`, after the shell lines `mounts`.
  bool start(HeatlogRun& run, const SysfsTree& tree, const std::string& mounts,
             const std::string& args, const EnvChanges& env) {
    return run.start_through(in_private_mounts(sysfs_tree_mount_script(tree) + mounts +
                                               "exec \"$HEATLOG\" " + args + "\n"),
                             env);
  }

  TempDir home;
};

TEST_F(SensorWindow, LogAndGraphSkipsASensorThatDoesNotAnswerAndTheWindowClosesAtOnce) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  HEATLOG_REQUIRE_SLOW_FILES();
  MachineCase desktop = dead_inputs_desktop();
  const std::string mounts = add_slow_chip(desktop.tree, kSlowDelayMs, kSlowLifetimeS);
  const std::string log = home.file("logs/heat.log");
  HeatlogRun run(*driver, home);
  ASSERT_TRUE(start(run, desktop.tree, mounts, "",
                    {{"HEATLOG_LOG", log}, {"HEATLOG_SENSORS", std::nullopt}}))
      << run.failure();

  // The close request goes out right behind the click: the window answers
  // it once the reading is done, which waits for the stuck sensor for half
  // a second at most.
  const auto clicked = std::chrono::steady_clock::now();
  ASSERT_TRUE(driver->click(run.window(), kLogButtonX, kButtonY));
  const double closing = timed_close(*driver, run);
  const double click_to_exit = seconds_since(clicked);
  ASSERT_GE(closing, 0) << "the window did not close within 20 s";
  std::printf(
      "\"Log + graph\" with a sensor stuck for 60 s, then a close request: "
      "close request to exit %.3f s, click to exit %.3f s\n",
      closing, click_to_exit);
  EXPECT_LT(click_to_exit, kHangSeconds);
  EXPECT_TRUE(run.child().exited());
  EXPECT_EQ(run.child().exit_code(), 0);

  EXPECT_NE(run.out().find("heatlog: logged 48.1 C to " + log + "\n"), std::string::npos)
      << run.out();
  EXPECT_EQ(run.err(),
            "heatlog: sensor 'slowchip/Board' (/sys/class/hwmon/hwmon5/temp1_input) did "
            "not answer in time; skipped\n");
  const std::vector<std::string> lines = lines_of(read_file(log));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(lines[0].find(' ') + 1), "48.1");
}

TEST_F(SensorWindow, ClosingWhileLoggingEverySecondNeverWaitsOnASensor) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  HEATLOG_REQUIRE_SLOW_FILES();
  SysfsTree tree;
  add_zone(tree, 0, "acpitz", "41000");
  // The second zone's temp answers after a minute.
  const std::string zone = "devices/virtual/thermal/thermal_zone1";
  tree.push_back({SysfsNode::Directory, zone, "", 0755, 0});
  tree.push_back({SysfsNode::Link, "class/thermal/thermal_zone1", "../../" + zone, 0, 0});
  const std::string mounts =
      slow_files_script("/sys/" + zone, kSlowDelayMs, kSlowLifetimeS,
                        {{"type", "slowzone\n", false}, {"temp", "90000\n", true}});
  const std::string csv = home.file("events.csv");
  HeatlogRun run(*driver, home);
  ASSERT_TRUE(start(run, tree, mounts, "--logging '" + csv + "' --interval 1",
                    {{"HEATLOG_SENSORS", std::nullopt}}))
      << run.failure();
  // Rows keep coming every second, each without the stuck zone.
  ASSERT_TRUE(wait_for_file(
      csv, [](const std::string& text) { return sample_rows(text) >= 3; }, run.child().pid(),
      10000))
      << read_file(csv);
  const double closing = timed_close(*driver, run);
  ASSERT_GE(closing, 0) << "the window did not close within 20 s";
  std::printf(
      "closing a window logging every second with a zone stuck for 60 s: "
      "close request to exit %.3f s\n",
      closing);
  EXPECT_LT(closing, kHangSeconds);
  EXPECT_EQ(run.child().exit_code(), 0);

  const std::string text = read_file(csv);
  EXPECT_EQ(check_finished_log(text), "") << text;
  for (const std::string& line : lines_of(text)) {
    if (line.find(",sample,") == std::string::npos) continue;
    EXPECT_EQ(line.substr(line.find(",sample,") + 8), "41000,") << line;
  }
  EXPECT_EQ(run.err(), "");  // the event log never names a probe it could not read
}

TEST_F(SensorWindow, HeatlogSensorsChoosesTheWindowsSensorsAndAWrongPatternIsNamed) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  const MachineCase desktop = dead_inputs_desktop();
  struct Case {
    std::string sensors;
    std::string out;  // what standard output says of the reading
    std::string err;
  };
  const std::string log = home.file("heat.log");
  const Case cases[] = {
      {"nct6798/*", "heatlog: logged 41.5 C to " + log + "\n", ""},
      // A pattern that matches nothing is named; only a selection that
      // chooses nothing logs nothing.
      {"nct*,amdgpu*", "heatlog: logged 41.5 C to " + log + "\n",
       "heatlog: HEATLOG_SENSORS: no sensor matches 'amdgpu*'\n"},
      {"amdgpu*", "", "heatlog: HEATLOG_SENSORS: no sensor matches 'amdgpu*'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensors);
    std::remove(log.c_str());
    HeatlogRun run(*driver, home);
    ASSERT_TRUE(
        start(run, desktop.tree, "", "", {{"HEATLOG_LOG", log}, {"HEATLOG_SENSORS", c.sensors}}))
        << run.failure();
    const std::string before = run.out();
    ASSERT_TRUE(driver->click(run.window(), kLogButtonX, kButtonY));
    // The log is shown either way, and its report ends the action's output.
    const std::string shown = c.out.empty()
                                  ? "heatlog: no history yet (" + log + " does not exist)\n"
                                  : "heatlog: 1 readings, 41.5 C min / 41.5 C max\n";
    ASSERT_TRUE(run.wait_for_output(shown)) << run.out();
    EXPECT_EQ(run.out().substr(before.size(), c.out.size()), c.out);
    EXPECT_EQ(run.err(), c.err);
    const double closing = timed_close(*driver, run);
    ASSERT_GE(closing, 0);
    EXPECT_EQ(run.child().exit_code(), 0);
    EXPECT_EQ(file_exists(log), !c.out.empty());
  }
}

}  // namespace
