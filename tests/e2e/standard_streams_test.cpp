// The real binaries started with standard input, output or error closed, and
// with an answer (help, version, the theme list) that cannot be written. A
// closed descriptor must not be taken by the X connection or a log, so the
// window draws, answers and closes and the logs get only their own lines;
// an answer that did not go out ends the run with status 1, as it would for
// any tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/event_log_watch.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kButtonY = 562, kGraphButtonX = 280;
constexpr int kStatusY = 600, kStatusHeight = 28, kBandX = 20, kBandWidth = 920;

TEST(UnwrittenAnswers, EndWithStatusOneAndTheReason) {
  TempDir home;
  struct Case {
    std::string program;
    const char* name;  // as its messages give it
    const char* option;
  };
  const Case cases[] = {
      {HEATLOG_BINARY, "heatlog", "--help"},
      {HEATLOG_BINARY, "heatlog", "--version"},
      {HEATLOG_BINARY, "heatlog", "--theme"},
      {HEATLOG_RECORD_BINARY, "heatlog-record", "--help"},
      {HEATLOG_RECORD_BINARY, "heatlog-record", "--version"},
  };
  const struct {
    const char* redirection;
    const char* reason;
  } outputs[] = {
      {">/dev/full", "No space left on device"},
      {">&-", "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    for (const auto& output : outputs) {
      SCOPED_TRACE(std::string(c.name) + " " + c.option + " " + output.redirection);
      const RunResult result =
          run_command({"sh", "-c", std::string("exec \"$0\" \"$1\" ") + output.redirection,
                       c.program, c.option},
                      {{"DISPLAY", ":9999"},
                       {"HOME", home.path()},
                       {"HEATLOG_LOG", home.file("history.log")},
                       {"SLATEKIT_THEME", std::nullopt}},
                      10000);
      ASSERT_TRUE(result.finished);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err,
                std::string(c.name) + ": cannot write to standard output: " + output.reason + "\n");
    }
    // Written, the same answer ends with status 0 and nothing on standard error.
    const RunResult written = run_command({c.program, c.option}, {{"DISPLAY", ":9999"}}, 10000);
    EXPECT_EQ(written.status, 0) << c.name << " " << c.option;
    EXPECT_NE(written.out, "");
    EXPECT_EQ(written.err, "");
  }
  EXPECT_FALSE(file_exists(home.file("history.log")));
}

// heatlog started with descriptors closed, logging events, its history log a
// FIFO with a silent writer (a blocking read would wait for ever): the window
// draws, "Graph only" refuses the FIFO and says so where it can, and the
// close request ends the run at once with its shutdown row.
TEST_F(HeatlogRunTest, ClosedStandardDescriptorsAreNeverTakenOver) {
  const std::string fifo = home.file("heat.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  struct Case {
    const char* redirections;
    bool out_open;
    bool err_open;
  };
  const Case cases[] = {
      {">&-", false, true},
      {"2>&-", true, false},
      {"<&-", true, true},
      {"<&- >&- 2>&-", false, false},
  };
  const std::string refusal = "heatlog: " + fifo + " is not a regular file\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirections);
    const std::string csv = home.file(std::string("events-") + std::to_string(&c - cases) + ".csv");
    HeatlogRun heatlog(*driver, home);
    const std::vector<std::string> command = {
        "sh", "-c",
        std::string("exec \"$HEATLOG\" --logging \"$CSV\" --interval 0.2 ") + c.redirections};
    const EnvChanges env = {{"CSV", csv}, {"HEATLOG_LOG", fifo}};
    ASSERT_TRUE(c.out_open || c.err_open ? heatlog.start_through(command, env)
                                         : heatlog.start_silent(command, env))
        << heatlog.failure();
    ASSERT_TRUE(wait_for_file(
        csv, [](const std::string& t) { return sample_rows(t) >= 1; }, heatlog.child().pid(),
        10000));

    const PixelGrab status =
        driver->grab(heatlog.window(), kBandX, kStatusY, kBandWidth, kStatusHeight);
    ASSERT_TRUE(driver->click(heatlog.window(), kGraphButtonX, kButtonY));
    EXPECT_TRUE(heatlog.wait_for_change(status, kBandX, kStatusY, kBandWidth, kStatusHeight));
    if (c.err_open) {
      EXPECT_TRUE(
          wait_until([&] { return heatlog.err().find(refusal) != std::string::npos; }, 5000))
          << heatlog.err();
    }
    if (c.out_open) {
      EXPECT_TRUE(
          heatlog.wait_for_output("heatlog: no history (" + fifo + " is not a regular file)\n"))
          << heatlog.out();
    }

    const long ms = heatlog.timed_close(5000);
    std::printf("%s: the close request answered in %ld ms\n", c.redirections, ms);
    ASSERT_GE(ms, 0) << "the window did not close within 5 s";
    EXPECT_LT(ms, 2000);
    ASSERT_TRUE(heatlog.child().exited()) << "killed by signal " << heatlog.child().term_signal();
    EXPECT_EQ(heatlog.child().exit_code(), 0) << heatlog.err();
    EXPECT_EQ(check_finished_log(read_file(csv)), "") << read_file(csv);
    if (!c.out_open && c.err_open) {
      // Every report that could not go out is said, and nothing else.
      for (const std::string& line : lines_of(heatlog.err())) {
        EXPECT_TRUE(line + "\n" == refusal || line == "heatlog: cannot write the history report")
            << line;
      }
    }
  }
  char byte;
  EXPECT_EQ(read(held, &byte, 1), -1);  // nothing was written into the FIFO
  close(held);
}

// heatlog-record with all three closed: the reading goes into the log, as
// one whole line, and nowhere else.
TEST(ClosedStandardDescriptors, TheRecorderStillAppendsOneWholeLine) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  TempDir home;
  const std::string log = home.file("history.log");
  for (int run = 0; run < 2; ++run) {
    const RunResult result = run_command(
        in_private_mounts(fake_sysfs_script({{"thermal/thermal_zone0/temp", "47500"}}) +
                          "exec \"$RECORDER\" <&- >&- 2>&-\n"),
        {{"RECORDER", HEATLOG_RECORD_BINARY}, {"HEATLOG_LOG", log}, {"HOME", home.path()}}, 20000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 0) << result.err;
  }
  const std::vector<std::string> lines = lines_of(read_file(log));
  ASSERT_EQ(lines.size(), 2u) << read_file(log);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.substr(line.find(' ')), " 47.5") << line;
  }
}

}  // namespace
