// The real heatlog window and the history log: what "Log + graph" says with
// and without a sensor, and logs that are no regular files (a FIFO with a
// silent writer, /dev/zero, /dev/urandom, a directory), which must never
// freeze the window and which it says it cannot read. heatlog runs in a private mount namespace whose
// /sys/class holds a fake sensor tree (root in CI).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kButtonY = 562;
constexpr int kLogButtonX = 110, kGraphButtonX = 280;
// The message line: the second text line of the window.
constexpr int kMessageX = 20, kMessageY = 40, kMessageWidth = 920, kMessageHeight = 26;

struct Sensor {
  const char* path;  // below /sys/class
  const char* millidegrees;
};

bool namespaces_allowed(std::string& why) {
  RunResult probe = run_command({"unshare", "-m", "--propagation", "private", "true"});
  why = probe.err;
  return probe.finished && probe.status == 0;
}

#define REQUIRE_NAMESPACES()                                                                  \
  do {                                                                                        \
    std::string why;                                                                          \
    if (!namespaces_allowed(why)) {                                                           \
      if (running_in_ci()) FAIL() << "private mount namespaces needed in CI: " << why;        \
      GTEST_SKIP() << "skipping: unshare -m is not permitted here: " << why;                  \
    }                                                                                         \
  } while (0)

class HistoryWindow : public DriverTest {
 protected:
  // Starts heatlog with only `sensors` in /sys/class and `log` as its
  // history log, and waits for its painted window. False with `failure` set.
  bool start(ChildProcess& child, const std::vector<Sensor>& sensors, const std::string& log) {
    std::string script = "set -e\nmount -t tmpfs -o size=1m heatlog-test-sysfs /sys/class\n";
    for (const Sensor& s : sensors) {
      const std::string path = std::string("/sys/class/") + s.path;
      script += "mkdir -p '" + path.substr(0, path.rfind('/')) + "'\n";
      script += "printf '%s\\n' '" + std::string(s.millidegrees) + "' > '" + path + "'\n";
    }
    script += "exec \"$HEATLOG\"\n";
    const EnvChanges env = {
        {"DISPLAY", driver->display_name()}, {"HOME", home.path()},
        {"HEATLOG_LOG", log},                {"HEATLOG", HEATLOG_BINARY},
        {"XDG_RUNTIME_DIR", home.path()},  // the scratch logs' private directory
        {"SLATEKIT_THEME", std::nullopt},    {"SLATEKIT_RENDER_MODE", std::nullopt},
        {"SLATEKIT_ROUNDED", std::nullopt},  {"SLATEKIT_NO_CACHE", std::nullopt},
    };
    if (!child.start({"unshare", "-m", "--propagation", "private", "sh", "-c", script}, env)) {
      failure = "could not start heatlog";
      return false;
    }
    if (!wait_until([&] { return child.out().find(" points\n") != std::string::npos; }, 10000)) {
      failure = "no start-up report; stdout: " + child.out() + " stderr: " + child.err();
      return false;
    }
    window = driver->wait_for_viewable("heatlog - panecraft", 10000);
    if (window == 0) {
      failure = "no viewable window; stderr: " + child.err();
      return false;
    }
    // Painted: the message line shows text (more than one colour).
    if (!wait_until(
            [&] {
              const PixelGrab band = message_band();
              return std::set<unsigned long>(band.pixels.begin(), band.pixels.end()).size() > 1;
            },
            10000)) {
      failure = "the window was not painted";
      return false;
    }
    return true;
  }

  PixelGrab message_band() {
    return driver->grab(window, kMessageX, kMessageY, kMessageWidth, kMessageHeight);
  }

  // The status line is painted last: once it changed, everything above it
  // shows the new state too.
  PixelGrab status_band() { return driver->grab(window, 20, 600, 920, 28); }
  bool wait_for_status_change(const PixelGrab& before) {
    return wait_until([&] { return !(status_band() == before); }, 5000);
  }

  bool wait_for_message_change(const PixelGrab& before) {
    return wait_until([&] { return !(message_band() == before); }, 5000);
  }

  TempDir home;
  Window window = 0;
  std::string failure;
};

TEST_F(HistoryWindow, LogAndGraphSaysWhetherAReadingWasLogged) {
  REQUIRE_NAMESPACES();
  struct Case {
    const char* name;
    std::vector<Sensor> sensors;
    std::string terminal;  // what standard output says about the reading
  };
  const std::string log = home.file("logs/heat.log");
  const Case cases[] = {
      {"no sensor", {}, "heatlog: no temperature sensor found; nothing logged\n"},
      {"a sensor", {{"thermal/thermal_zone0/temp", "47500"}},
       "heatlog: logged 47.5 C to " + log + "\n"},
  };
  std::vector<PixelGrab> bands;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child;
    ASSERT_TRUE(start(child, c.sensors, log)) << failure;
    const PixelGrab before = message_band();
    ASSERT_TRUE(driver->click(window, kLogButtonX, kButtonY));
    ASSERT_TRUE(wait_until([&] { return child.out().find(c.terminal) != std::string::npos; }, 5000))
        << child.out();
    // Either way the log is then reported and shown.
    const std::string shown = c.sensors.empty()
                                  ? "heatlog: no history yet (" + log + " does not exist)\n"
                                  : "heatlog: 1 readings, 47.5 C min / 47.5 C max\n";
    ASSERT_TRUE(wait_until([&] { return child.out().find(shown) != std::string::npos; }, 5000))
        << child.out();
    ASSERT_TRUE(wait_for_message_change(before));
    bands.push_back(message_band());
    EXPECT_EQ(child.err(), "");
    driver->send_delete_window(window);
    ASSERT_TRUE(child.wait(5000));
    EXPECT_EQ(child.exit_code(), 0);
  }
  // The two outcomes read differently in the window.
  EXPECT_FALSE(bands[0] == bands[1]);
  EXPECT_EQ(lines_of(read_file(log)).size(), 1u);
}

TEST_F(HistoryWindow, LogsThatAreNoRegularFilesAreRefusedAndTheWindowKeepsAnswering) {
  REQUIRE_NAMESPACES();
  const std::string fifo = home.file("heat.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A writer that never writes: a blocking read of the FIFO would wait for ever.
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const std::string directory = home.file("logdir");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  struct Case {
    std::string log;
    std::string append_error;  // standard error after "Log + graph"
  };
  const Case cases[] = {
      {fifo, "heatlog: " + fifo + " is not a regular file\n"},
      {"/dev/zero", "heatlog: /dev/zero is not a regular file\n"},
      {"/dev/urandom", "heatlog: /dev/urandom is not a regular file\n"},
      {directory, "heatlog: cannot open " + directory + " for append\n"},
  };
  std::vector<PixelGrab> cannot_read;  // the message line after "Graph only"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    ChildProcess child;
    ASSERT_TRUE(start(child, {{"hwmon/hwmon0/temp1_input", "51000"}}, c.log)) << failure;
    const std::string refused = "heatlog: " + c.log + " is not a regular file\n";

    PixelGrab before = message_band();
    const PixelGrab status_before = status_band();
    ASSERT_TRUE(driver->click(window, kGraphButtonX, kButtonY));
    ASSERT_TRUE(wait_until(
        [&] {
          return child.out().find("heatlog: no history yet (" + c.log + " does not exist)\n") !=
                 std::string::npos;
        },
        5000))
        << child.out();
    EXPECT_TRUE(wait_for_message_change(before));
    EXPECT_EQ(child.err(), refused);
    EXPECT_TRUE(wait_for_status_change(status_before));
    cannot_read.push_back(message_band());

    before = message_band();
    ASSERT_TRUE(driver->click(window, kLogButtonX, kButtonY));
    ASSERT_TRUE(wait_until([&] { return child.err() == refused + c.append_error; }, 5000))
        << child.err();
    EXPECT_TRUE(wait_for_message_change(before));  // "cannot open log file for append"

    // Still answering: the close request ends the run at once.
    driver->send_delete_window(window);
    ASSERT_TRUE(child.wait(2000)) << "the window did not close within 2 s";
    EXPECT_EQ(child.exit_code(), 0);
  }
  char byte;
  EXPECT_EQ(read(held, &byte, 1), -1);  // nothing was written into the FIFO
  close(held);

  // Each said "cannot read log file", which a log that is merely missing
  // does not ("graph only (read-only)").
  for (const PixelGrab& band : cannot_read) EXPECT_EQ(band, cannot_read.front());
  ChildProcess child;
  ASSERT_TRUE(start(child, {{"hwmon/hwmon0/temp1_input", "51000"}}, home.file("none.log")))
      << failure;
  const PixelGrab status_before = status_band();
  ASSERT_TRUE(driver->click(window, kGraphButtonX, kButtonY));
  ASSERT_TRUE(wait_for_status_change(status_before));
  EXPECT_NE(message_band(), cannot_read.front());
  driver->send_delete_window(window);
  ASSERT_TRUE(child.wait(2000));
}

}  // namespace
