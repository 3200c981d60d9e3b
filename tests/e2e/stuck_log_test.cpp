// The window with its history log on a file system that stops answering (a
// stale network home): the tests' FUSE file system, mounted in heatlog's
// private mount namespace, serves the log but answers a read of it only
// after half a minute, whatever the reader does meanwhile. "Graph only" on
// it leaves the window live: "Show example data" answers, the log is named
// in the message line once its time is up, a second try does not start
// another reader beside the stuck one, and a close request ends the window
// within a second. Each case prints the time from the close request to the
// exit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/private_mounts.h"
#include "tests/support/slow_files.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"

namespace {

constexpr int kButtonY = 562;
constexpr int kGraphButtonX = 280;
constexpr int kExampleButtonX = 470;
// The message line's place in the window.
constexpr int kMessageX = 20, kMessageY = 40, kMessageW = 920, kMessageH = 26;
// The log's reads answer after 30 s; the file system ends itself (and with
// it every read still waiting) after 40 s, well after each case.
constexpr int kStuckDelayMs = 30000;
constexpr int kStuckLifetimeS = 40;
// What the window promises for a close request, whatever its log does.
constexpr double kCloseSeconds = 1.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processes `pid` has started that have not been reaped.
int children_of(pid_t pid) {
  std::istringstream list(
      read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  int count = 0;
  for (std::string word; list >> word;) ++count;
  return count;
}

class StuckLog : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    HEATLOG_REQUIRE_PRIVATE_MOUNTS();
    HEATLOG_REQUIRE_SLOW_FILES();
    const std::string mountpoint = home.file("stuck");
    ASSERT_EQ(mkdir(mountpoint.c_str(), 0755), 0);
    log = mountpoint + "/heat.log";
    const std::string lines = "1700000000 41.0\n1700000060 42.5\n";
    const std::string mounts =
        slow_files_script(mountpoint, kStuckDelayMs, kStuckLifetimeS, {{"heat.log", lines, true}});
    run = std::make_unique<HeatlogRun>(*driver, home);
    ASSERT_TRUE(run->start_through(in_private_mounts(mounts + "exec \"$HEATLOG\"\n"),
                                   {{"HEATLOG_LOG", log}, {"HEATLOG_SENSORS", std::nullopt}}))
        << run->failure();
  }

  bool wait_for_err(const std::string& needle, int times, int timeout_ms) {
    return wait_until([&] { return count_of(run->err(), needle) >= times; }, timeout_ms);
  }

  bool click(int x) { return driver->click(run->window(), x, kButtonY); }

  PixelGrab message_line() {
    return driver->grab(run->window(), kMessageX, kMessageY, kMessageW, kMessageH);
  }

  // Sends the close request and waits for the exit; the seconds it took, or
  // a negative number when the window did not close within 20 s.
  double timed_close(const char* what) {
    const auto start = std::chrono::steady_clock::now();
    driver->send_delete_window(run->window());
    if (!run->child().wait(20000)) return -1;
    const double took = seconds_since(start);
    std::printf("%s: close request to exit %.3f s\n", what, took);
    return took;
  }

  TempDir home;
  std::string log;
  std::unique_ptr<HeatlogRun> run;
};

TEST_F(StuckLog, ExampleDataAnswersWhileTheLogIsReadAndTheCloseEndsTheWindow) {
  ASSERT_TRUE(click(kGraphButtonX));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(click(kExampleButtonX));
  ASSERT_TRUE(run->wait_for_output("heatlog: logged 24 mock readings to ", 1, 5000)) << run->out();
  const double answered = seconds_since(asked);
  std::printf("\"Show example data\" behind \"Graph only\" on a stuck log: answered in %.3f s\n",
              answered);
  EXPECT_LT(answered, kCloseSeconds);

  const double closing = timed_close("closing with the log's file system stuck");
  ASSERT_GE(closing, 0) << "the window did not close within 20 s";
  EXPECT_LT(closing, kCloseSeconds);
  EXPECT_EQ(run->child().exit_code(), 0);
  // The example data replaced what "Graph only" asked for: nothing is said
  // of the log.
  EXPECT_EQ(run->err().find("did not answer"), std::string::npos) << run->err();
}

TEST_F(StuckLog, ALogThatDoesNotAnswerIsNamedAndNotReadTwiceAtOnce) {
  const PixelGrab before = message_line();
  const std::string printed = run->out();
  const std::string said = "heatlog: " + log + " did not answer; nothing shown\n";
  ASSERT_TRUE(click(kGraphButtonX));
  ASSERT_TRUE(wait_for_err(said, 1, 10000)) << run->err();
  EXPECT_EQ(run->err(), said);
  EXPECT_TRUE(run->wait_for_change(before, kMessageX, kMessageY, kMessageW, kMessageH))
      << "the message line does not say so";
  EXPECT_EQ(run->out(), printed) << "a report of a log never read";

  // The window answers all the while.
  ASSERT_TRUE(click(kExampleButtonX));
  ASSERT_TRUE(run->wait_for_output("heatlog: logged 24 mock readings to ", 1, 5000)) << run->out();

  // Asked again while the first reader is still stuck: said at once, and no
  // second reader joins it.
  const auto again = std::chrono::steady_clock::now();
  ASSERT_TRUE(click(kGraphButtonX));
  ASSERT_TRUE(wait_for_err(said, 2, 10000)) << run->err();
  const double second = seconds_since(again);
  std::printf("\"Graph only\" again while the first reader is stuck: said in %.3f s\n", second);
  EXPECT_LT(second, kCloseSeconds);
  EXPECT_EQ(children_of(run->child().pid()), 1);

  const double closing = timed_close("closing with a reader stuck on the log");
  ASSERT_GE(closing, 0) << "the window did not close within 20 s";
  EXPECT_LT(closing, kCloseSeconds);
  EXPECT_EQ(run->child().exit_code(), 0);
}

}  // namespace
