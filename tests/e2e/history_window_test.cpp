// The real heatlog window and the history log: what "Log + graph" says with
// and without a sensor, and logs that are no regular files (a FIFO with a
// silent writer, /dev/zero, /dev/urandom, a directory), which must never
// freeze the window and which it says it cannot read. heatlog runs in a
// private mount namespace whose /sys/class holds a fake sensor tree (root in
// CI).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kButtonY = 562;
constexpr int kLogButtonX = 110, kGraphButtonX = 280;
// The message line: the second text line of the window.
constexpr int kMessageX = 20, kMessageY = 40, kMessageWidth = 920, kMessageHeight = 26;

class HistoryWindow : public DriverTest {
 protected:
  // Starts `run` with only `sensors` in /sys/class and `log` as its history
  // log, and waits for its painted window.
  static bool start(HeatlogRun& run, const std::vector<FakeSensor>& sensors,
                    const std::string& log) {
    return run.start_through(in_private_mounts(fake_sysfs_script(sensors) + "exec \"$HEATLOG\"\n"),
                             {{"HEATLOG_LOG", log}});
  }

  PixelGrab message_band(HeatlogRun& run) {
    return driver->grab(run.window(), kMessageX, kMessageY, kMessageWidth, kMessageHeight);
  }
  bool wait_for_message_change(HeatlogRun& run, const PixelGrab& before) {
    return run.wait_for_change(before, kMessageX, kMessageY, kMessageWidth, kMessageHeight);
  }

  // The status line is painted last: once it changed, everything above it
  // shows the new state too.
  PixelGrab status_band(HeatlogRun& run) { return driver->grab(run.window(), 20, 600, 920, 28); }
  bool wait_for_status_change(HeatlogRun& run, const PixelGrab& before) {
    return run.wait_for_change(before, 20, 600, 920, 28);
  }

  TempDir home;
};

TEST_F(HistoryWindow, LogAndGraphSaysWhetherAReadingWasLogged) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  struct Case {
    const char* name;
    std::vector<FakeSensor> sensors;
    std::string terminal;  // what standard output says about the reading
  };
  const std::string log = home.file("logs/heat.log");
  const Case cases[] = {
      {"no sensor", {}, "heatlog: no temperature sensor found; nothing logged\n"},
      {"a sensor",
       {{"thermal/thermal_zone0/temp", "47500"}},
       "heatlog: logged 47.5 C to " + log + "\n"},
  };
  std::vector<PixelGrab> bands;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeatlogRun run(*driver, home);
    ASSERT_TRUE(start(run, c.sensors, log)) << run.failure();
    const PixelGrab before = message_band(run);
    ASSERT_TRUE(driver->click(run.window(), kLogButtonX, kButtonY));
    ASSERT_TRUE(run.wait_for_output(c.terminal)) << run.out();
    // Either way the log is then reported and shown.
    const std::string shown = c.sensors.empty()
                                  ? "heatlog: no history yet (" + log + " does not exist)\n"
                                  : "heatlog: 1 readings, 47.5 C min / 47.5 C max\n";
    ASSERT_TRUE(run.wait_for_output(shown)) << run.out();
    ASSERT_TRUE(wait_for_message_change(run, before));
    bands.push_back(message_band(run));
    EXPECT_EQ(run.err(), "");
    ASSERT_TRUE(run.close(5000));
    EXPECT_EQ(run.child().exit_code(), 0);
  }
  // The two outcomes read differently in the window.
  EXPECT_FALSE(bands[0] == bands[1]);
  EXPECT_EQ(lines_of(read_file(log)).size(), 1u);
}

TEST_F(HistoryWindow, LogsThatAreNoRegularFilesAreRefusedAndTheWindowKeepsAnswering) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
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
  std::vector<PixelGrab> cannot_read;     // the message line after "Graph only"
  std::vector<PixelGrab> refused_status;  // and the status line
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    HeatlogRun run(*driver, home);
    ASSERT_TRUE(start(run, {{"hwmon/hwmon0/temp1_input", "51000"}}, c.log)) << run.failure();
    const std::string refused = "heatlog: " + c.log + " is not a regular file\n";

    PixelGrab before = message_band(run);
    const PixelGrab status_before = status_band(run);
    ASSERT_TRUE(driver->click(run.window(), kGraphButtonX, kButtonY));
    ASSERT_TRUE(run.wait_for_output("heatlog: no history (" + c.log + " is not a regular file)\n"))
        << run.out();
    EXPECT_TRUE(wait_for_message_change(run, before));
    EXPECT_EQ(run.err(), refused);
    EXPECT_TRUE(wait_for_status_change(run, status_before));
    cannot_read.push_back(message_band(run));
    refused_status.push_back(status_band(run));

    before = message_band(run);
    ASSERT_TRUE(driver->click(run.window(), kLogButtonX, kButtonY));
    ASSERT_TRUE(wait_until([&] { return run.err() == refused + c.append_error; }, 5000))
        << run.err();
    EXPECT_TRUE(wait_for_message_change(run, before));  // "cannot open log file for append"

    // Still answering: the close request ends the run at once.
    ASSERT_TRUE(run.close(2000)) << "the window did not close within 2 s";
    EXPECT_EQ(run.child().exit_code(), 0);
  }
  char byte;
  EXPECT_EQ(read(held, &byte, 1), -1);  // nothing was written into the FIFO
  close(held);

  // Each said "cannot read log file", which a log that is merely missing
  // does not ("graph only (read-only)"); nor does its status line say that
  // the log does not exist.
  for (const PixelGrab& band : cannot_read) EXPECT_EQ(band, cannot_read.front());
  HeatlogRun run(*driver, home);
  ASSERT_TRUE(start(run, {{"hwmon/hwmon0/temp1_input", "51000"}}, home.file("none.log")))
      << run.failure();
  const PixelGrab status_before = status_band(run);
  ASSERT_TRUE(driver->click(run.window(), kGraphButtonX, kButtonY));
  ASSERT_TRUE(wait_for_status_change(run, status_before));
  ASSERT_TRUE(run.wait_for_output("heatlog: no history yet (" + home.file("none.log") +
                                  " does not exist)\n"));
  EXPECT_NE(message_band(run), cannot_read.front());
  EXPECT_NE(status_band(run), refused_status.front());
  ASSERT_TRUE(run.close(2000));
}

// Writes `bytes` bytes of `pattern` repeated to a new file at `path`.
bool write_repeated(const std::string& path, const std::string& pattern, long long bytes) {
  std::string block;
  while (block.size() < (std::size_t{1} << 20)) block += pattern;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  for (long long left = bytes; left > 0;) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<long long>(left, block.size()));
    if (std::fwrite(block.data(), 1, chunk, file) != chunk) break;
    left -= static_cast<long long>(chunk);
  }
  struct stat info {};
  return std::fclose(file) == 0 && stat(path.c_str(), &info) == 0 && info.st_size == bytes;
}

// Logs of any size and content never keep the window from answering: a
// gigabyte of line feeds and 100 MB of lines of "x" shown with "Graph
// only", the close request sent right behind the click, are read only as
// far as the reader's budget and said to be read in part; the close request
// is answered at once.
TEST_F(HistoryWindow, AHugeLogNeverKeepsTheWindowFromAnswering) {
  struct Case {
    const char* name;
    const char* pattern;
    long long bytes;
  };
  const Case cases[] = {
      {"1 GiB of line feeds", "\n", 1LL << 30},
      {"100 MB of x lines", "x\n", 100LL * 1000 * 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = home.file("huge.log");
    ASSERT_TRUE(write_repeated(log, c.pattern, c.bytes)) << "cannot make the log";
    HeatlogRun run(*driver, home);
    ASSERT_TRUE(run.start({}, {{"HEATLOG_LOG", log}})) << run.failure();
    ASSERT_TRUE(driver->click(run.window(), kGraphButtonX, kButtonY));
    const long ms = run.timed_close(20000);
    std::printf("%s: close request after \"Graph only\" answered in %ld ms\n", c.name, ms);
    ASSERT_GE(ms, 0) << "the window did not close within 20 s";
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(run.child().exit_code(), 0);
    // The click was served before the close: its report says what was read.
    EXPECT_NE(run.out().find("heatlog: no history in the newest 1 MiB of " + log +
                             " (older lines not read)\n"),
              std::string::npos)
        << run.out();
    ASSERT_EQ(unlink(log.c_str()), 0);
  }
}

}  // namespace
