// gtest before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "common/event_log.h"
#include "common/parent_directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <thread>

#include "tests/support/test_util.h"

namespace {

const std::vector<std::string> kFields = {"max_temp_millic", "battery_percent"};
const std::string kHeader = "timestamp,app,event,max_temp_millic,battery_percent";
constexpr std::time_t kSolstice = 1797822900;  // 2026-12-21T03:15:00Z

TEST(EventLogFormat, HeaderAndRows) {
  EXPECT_EQ(event_log_header(kFields), kHeader);
  EXPECT_EQ(event_log_header({}), "timestamp,app,event");
  EXPECT_EQ(format_event_row(kSolstice, "heatlog", "sample", 2, {"51000", "87"}),
            "2026-12-21T03:15:00Z,heatlog,sample,51000,87\n");
  // Missing values are empty; a row always has as many fields as the header.
  EXPECT_EQ(format_event_row(kSolstice, "heatlog", "sample", 2, {"51000"}),
            "2026-12-21T03:15:00Z,heatlog,sample,51000,\n");
  EXPECT_EQ(format_event_row(0, "heatlog", "shutdown", 2, {}),
            "1970-01-01T00:00:00Z,heatlog,shutdown,,\n");
}

struct OpenCase {
  const char* name;
  const char* existing;  // nullptr: no file
  bool ok;
  const char* contents_after;  // after open + one sample row + shutdown (when ok)
};

class EventLogOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(EventLogOpen, HeaderIsWrittenKeptOrRefused) {
  const OpenCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("log.csv");
  if (c.existing != nullptr) write_file(path, c.existing);
  EventLog log;
  std::string error;
  const bool ok = log.open(path, "heatlog", kFields, error);
  ASSERT_EQ(ok, c.ok) << error;
  if (!ok) {
    std::string first_line = c.existing;
    first_line = first_line.substr(0, first_line.find_first_of("\r\n"));
    EXPECT_EQ(error, "logging file " + path + " exists with different header '" + first_line +
                         "', expected '" + kHeader + "'; refusing to append/truncate");
    EXPECT_EQ(read_file(path), c.existing) << "a refused file must stay as it was";
    EXPECT_EQ(log.file, nullptr);
    EXPECT_TRUE(log.closed);
    return;
  }
  EXPECT_FALSE(log.closed);
  log.write_row({"45000", "77"}, "sample", kSolstice);
  log.shut_down(kSolstice + 1);
  log.shut_down(kSolstice + 2);               // the second call writes nothing
  log.write_row({"1", "2"}, "sample", kSolstice);  // nor does a row after shutdown
  EXPECT_TRUE(log.closed);
  EXPECT_EQ(log.file, nullptr);
  EXPECT_EQ(read_file(path), c.contents_after);
}

#define ROWS                                                  \
  "2026-12-21T03:15:00Z,heatlog,sample,45000,77\n"            \
  "2026-12-21T03:15:01Z,heatlog,shutdown,,\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, EventLogOpen,
    ::testing::Values(
        OpenCase{"NewFile", nullptr, true,
                 "timestamp,app,event,max_temp_millic,battery_percent\n" ROWS},
        OpenCase{"EmptyFile", "", true,
                 "timestamp,app,event,max_temp_millic,battery_percent\n" ROWS},
        OpenCase{"HeaderPresent", "timestamp,app,event,max_temp_millic,battery_percent\nold\n",
                 true, "timestamp,app,event,max_temp_millic,battery_percent\nold\n" ROWS},
        OpenCase{"HeaderWithCrLf", "timestamp,app,event,max_temp_millic,battery_percent\r\n",
                 true, "timestamp,app,event,max_temp_millic,battery_percent\r\n" ROWS},
        // A last line without its newline would swallow the first new row.
        OpenCase{"HeaderWithoutNewline", "timestamp,app,event,max_temp_millic,battery_percent",
                 true, "timestamp,app,event,max_temp_millic,battery_percent\n" ROWS},
        OpenCase{"RowCutShort",
                 "timestamp,app,event,max_temp_millic,battery_percent\n2026-01-01T00:00:00Z,he",
                 true,
                 "timestamp,app,event,max_temp_millic,battery_percent\n2026-01-01T00:00:00Z,he\n" ROWS},
        OpenCase{"ForeignHeader", "timestamp,app,event,cpu_percent\r\n1,2,3,4\n", false, ""},
        OpenCase{"HeaderPrefixOnly", "timestamp,app,event\n", false, ""},
        OpenCase{"HeaderWithTrailingBlank",
                 "timestamp,app,event,max_temp_millic,battery_percent \n", false, ""},
        OpenCase{"BinaryJunk", "\x89PNG\r\n\x1a\n", false, ""}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(EventLogOpen, MissingDirectoriesAreCreated) {
  TempDir dir;
  const std::string path = dir.file("logs/2024/deep/heat.csv");
  EventLog log;
  std::string error;
  ASSERT_TRUE(log.open(path, "heatlog", kFields, error)) << error;
  log.shut_down(kSolstice);
  EXPECT_EQ(read_file(path), kHeader + "\n2026-12-21T03:15:00Z,heatlog,shutdown,,\n");
}

TEST(EventLogOpen, UnopenablePathsGiveTheSystemReason) {
  TempDir dir;
  write_file(dir.file("plain"), "x");
  mkdir(dir.file("directory").c_str(), 0700);
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("plain/log.csv"), "Not a directory"},
      {dir.file("plain/sub/log.csv"), "Not a directory"},
      {dir.file("directory"), "Is a directory"},
  };
  for (const auto& [path, reason] : cases) {
    EventLog log;
    std::string error;
    EXPECT_FALSE(log.open(path, "heatlog", kFields, error)) << path;
    EXPECT_EQ(error, "cannot open logging file " + path + ": " + reason);
    EXPECT_EQ(log.file, nullptr);
  }
}

TEST(EventLogShutdown, TheGlobalLogGetsOneShutdownRowWhoeverCallsFirst) {
  TempDir dir;
  const std::string path = dir.file("log.csv");
  {
    std::lock_guard<std::mutex> lock(event_log_mutex);
    std::string error;
    ASSERT_TRUE(event_log.open(path, "heatlog", kFields, error)) << error;
  }
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) callers.emplace_back(write_shutdown_row);
  for (auto& caller : callers) caller.join();
  write_shutdown_row();
  const std::string text = read_file(path);
  const std::string tail = ",heatlog,shutdown,,\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find(tail), text.size() - tail.size()) << text;
  EXPECT_EQ(text.size(), kHeader.size() + 1 + 20 + tail.size());
  EXPECT_TRUE(event_log.closed);
}

// A fake sysfs tree: thermal zones and power supplies with the given files.
class FakeSysfs {
 public:
  void zone(const std::string& name, const char* temp) {
    entry("class/thermal/" + name, "temp", temp);
  }
  void supply(const std::string& name, const char* capacity) {
    entry("class/power_supply/" + name, "capacity", capacity);
  }
  std::string root() const { return dir_.path(); }

 private:
  void entry(const std::string& directory, const std::string& file, const char* contents) {
    make_parent_directories(dir_.file(directory + "/" + file));
    if (contents != nullptr) write_file(dir_.file(directory + "/" + file), contents);
  }
  TempDir dir_;
};

TEST(Probes, HottestZoneCounts) {
  FakeSysfs sysfs;
  sysfs.zone("thermal_zone0", "45000\n");
  sysfs.zone("thermal_zone1", "  52000");
  sysfs.zone("thermal_zone2", "garbage");
  sysfs.zone("thermal_zone3", nullptr);  // no temp file
  sysfs.zone("thermal_zone4", "-3000");
  sysfs.zone("cooling_device0", "99000");  // not a zone
  sysfs.supply("AC", "100");
  sysfs.supply("bat9", "11");  // the prefix is case-sensitive
  sysfs.supply("BAT0", "64\n");
  EXPECT_EQ(sample_system_probes(sysfs.root()), (std::vector<std::string>{"52000", "64"}));
}

TEST(Probes, NothingReadableGivesEmptyValues) {
  {
    TempDir empty;
    EXPECT_EQ(sample_system_probes(empty.path()), (std::vector<std::string>{"", ""}));
  }
  FakeSysfs sysfs;
  sysfs.zone("thermal_zone0", "-5");   // below zero does not count
  sysfs.zone("thermal_zone1", "hot");
  sysfs.supply("BAT0", "unknown");
  sysfs.supply("AC0", "100");
  EXPECT_EQ(sample_system_probes(sysfs.root()), (std::vector<std::string>{"", ""}));
  FakeSysfs zero;
  zero.zone("thermal_zone0", "0");
  EXPECT_EQ(sample_system_probes(zero.root())[0], "0");
}

TEST(Probes, FirstReadableBatteryInDirectoryOrder) {
  FakeSysfs sysfs;
  sysfs.supply("BAT0", "40");
  sysfs.supply("BAT1", "90");
  sysfs.supply("BAT2", nullptr);
  sysfs.supply("BATX", "-7");
  // Whatever order the file system lists them in, the first one with a number wins.
  std::string expected;
  DIR* listing = opendir((sysfs.root() + "/class/power_supply").c_str());
  ASSERT_NE(listing, nullptr);
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "BAT0") expected = "40";
    if (name == "BAT1") expected = "90";
    if (name == "BATX") expected = "-7";
    if (!expected.empty()) break;
  }
  closedir(listing);
  EXPECT_EQ(sample_system_probes(sysfs.root())[1], expected);
}

class StopSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(create_wake_pipe());
    stop_signal.stop_requested.store(0);
  }
  void TearDown() override {
    for (int& fd : stop_signal.wake_pipe) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    stop_signal.stop_requested.store(0);
  }
};

TEST_F(StopSignalTest, PipeIsNonBlockingAndCloseOnExec) {
  for (int fd : stop_signal.wake_pipe) {
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
}

TEST_F(StopSignalTest, HandlerSetsTheFlagAndWritesOneByte) {
  handle_stop_signal(SIGINT);
  EXPECT_EQ(stop_signal.stop_requested.load(), 1);
  unsigned char bytes[4];
  EXPECT_EQ(read(stop_signal.wake_pipe[0], bytes, sizeof bytes), 1);
  EXPECT_EQ(bytes[0], 1);
}

TEST_F(StopSignalTest, HandlerKeepsErrnoWhenThePipeIsFull) {
  const char byte = 0;
  while (write(stop_signal.wake_pipe[1], &byte, 1) == 1) {
  }
  errno = EDOM;
  handle_stop_signal(SIGTERM);  // its write fails with EAGAIN
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(stop_signal.stop_requested.load(), 1);
}

TEST_F(StopSignalTest, HandlerWithoutPipeOnlySetsTheFlag) {
  close(stop_signal.wake_pipe[1]);
  stop_signal.wake_pipe[1] = -1;
  errno = ERANGE;
  handle_stop_signal(SIGTERM);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(stop_signal.stop_requested.load(), 1);
}

TEST_F(StopSignalTest, RaisedSignalWakesAnEndlessWait) {
  std::atomic<bool> raised{false};
  auto old = signal(SIGUSR1, handle_stop_signal);
  std::thread raiser([&raised] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    raised = true;
    raise(SIGUSR1);
  });
  wait_for_wake(stop_signal.wake_pipe[0], std::numeric_limits<double>::infinity());
  const bool woke_after_signal = raised.load();
  raiser.join();
  signal(SIGUSR1, old);
  EXPECT_TRUE(woke_after_signal) << "an infinite wait must block until woken";
  EXPECT_EQ(stop_signal.stop_requested.load(), 1);
}

TEST(SamplerTiming, WaitsThatCannotBeMetStillBlock) {
  // Infinite and huge waits: the deadline is clamped, so it never lies in the past.
  timespec now = {1000, 999999999};
  for (double wait : {std::numeric_limits<double>::infinity(), 1e300, 1e18, std::nan("")}) {
    const timespec deadline = wait_deadline(now, wait);
    EXPECT_GE(seconds_until(deadline, now), kMaxWaitSeconds - 1) << wait;
    EXPECT_EQ(sampler_poll_timeout_ms(seconds_until(deadline, now)), INT_MAX) << wait;
  }
  // The nanosecond carry goes into the seconds.
  const timespec half = wait_deadline(now, 0.5);
  EXPECT_EQ(half.tv_sec, 1001);
  EXPECT_EQ(half.tv_nsec, 499999999);
  EXPECT_NEAR(seconds_until(half, now), 0.5, 1e-9);
}

TEST(SamplerTiming, PollTimeouts) {
  const std::pair<double, int> cases[] = {
      {0.0004, 1},          {0.0015, 2},          {1.0, 1001},
      {2147483.0, 2147483001}, {2147483.5, INT_MAX}, {1e12, INT_MAX},
      {std::numeric_limits<double>::infinity(), INT_MAX},
      {std::nan(""), INT_MAX}, {0.0, 1}, {-3.0, 1},
  };
  for (const auto& [remaining, timeout] : cases) {
    EXPECT_EQ(sampler_poll_timeout_ms(remaining), timeout) << remaining;
  }
}

TEST(SamplerTiming, WaitBlocksUntilWokenEvenForHugeIntervals) {
  for (double wait : {std::numeric_limits<double>::infinity(), 1e300, 3e6}) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    std::atomic<bool> written{false};
    std::thread waker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      written = true;
      const char byte = 1;
      EXPECT_EQ(write(fds[1], &byte, 1), 1);
    });
    wait_for_wake(fds[0], wait);
    EXPECT_TRUE(written.load()) << "returned before being woken, wait " << wait;
    waker.join();
    close(fds[0]);
    close(fds[1]);
  }
  // Without a pipe the wait simply times out.
  wait_for_wake(-1, 0.01);
}

TEST(SamplerTiming, SecondsAreWholeMilliseconds) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(sampler_seconds(nanoseconds(1999999999)), 1.999);
  EXPECT_EQ(sampler_seconds(nanoseconds(2000000000)), 2.0);
  EXPECT_EQ(sampler_seconds(nanoseconds(999999)), 0.0);
}

TEST(SamplerTiming, NextSampleAndWaitTargets) {
  EXPECT_EQ(next_sample_after(5.0, 5.0, 5.0), 10.0);    // on schedule
  EXPECT_EQ(next_sample_after(5.0, 5.003, 5.0), 10.0);  // a little late: schedule kept
  EXPECT_EQ(next_sample_after(5.0, 12.0, 5.0), 17.0);   // fell behind: missed ones skipped
  EXPECT_EQ(next_sample_after(0.5, 1.0, 0.5), 1.5);     // exactly due again: skip to now + interval
  EXPECT_TRUE(std::isinf(next_sample_after(0.0, 0.0, std::numeric_limits<double>::infinity())));

  EXPECT_DOUBLE_EQ(sampler_wait_seconds(true, true, 1.5, 1.0), 0.5);  // the sample comes first
  EXPECT_DOUBLE_EQ(sampler_wait_seconds(true, true, 5.0, 1.0), 1.0);  // the screenshot comes first
  EXPECT_DOUBLE_EQ(sampler_wait_seconds(false, true, 5.0, 0.25), 1.75);
  EXPECT_DOUBLE_EQ(sampler_wait_seconds(true, false, 5.0, 1.0), 4.0);
  EXPECT_TRUE(std::isinf(
      sampler_wait_seconds(true, false, std::numeric_limits<double>::infinity(), 1.0)));
  EXPECT_DOUBLE_EQ(
      sampler_wait_seconds(true, true, std::numeric_limits<double>::infinity(), 1.0), 1.0);
}

// The sampling loop against a simulated clock: waits move the clock on as
// poll would (whole milliseconds, plus one), samples may take time.
struct FakeSampler {
  std::int64_t now_ns = 0;
  std::vector<double> samples;  // sampler time of each sample
  std::vector<double> waits;
  std::int64_t stop_at_ns = std::numeric_limits<std::int64_t>::max();
  std::function<std::int64_t(std::size_t)> sample_cost_ns = [](std::size_t) { return 0; };
  int loop_checks = 0;

  SamplerWorld world() {
    SamplerWorld w;
    w.elapsed = [this] { return std::chrono::nanoseconds(now_ns); };
    w.take_sample = [this] {
      samples.push_back(sampler_seconds(std::chrono::nanoseconds(now_ns)));
      now_ns += sample_cost_ns(samples.size() - 1);
    };
    w.wait = [this](double seconds) {
      waits.push_back(seconds);
      const timespec start = {0, 0};
      const double remaining = seconds_until(wait_deadline(start, seconds), start);
      std::int64_t step = static_cast<std::int64_t>(sampler_poll_timeout_ms(remaining)) * 1000000;
      const std::int64_t exact = remaining * 1e9 < 9e18 ? static_cast<std::int64_t>(remaining * 1e9) : step;
      now_ns += std::min(step, std::max<std::int64_t>(exact, 1000000));
    };
    w.stop_requested = [this] {
      // A loop that goes round without waiting never moves the clock: end it
      // and let the test see the count.
      return ++loop_checks > 100000 || now_ns >= stop_at_ns;
    };
    return w;
  }
};

TEST(SamplerLoop, FirstSampleAtOnceThenOnePerInterval) {
  FakeSampler fake;
  fake.stop_at_ns = 2'200'000'000;
  const SamplerEnd end = run_sampler_loop({true, false, 0.5}, fake.world());
  EXPECT_EQ(end, SamplerEnd::StopRequested);
  ASSERT_EQ(fake.samples.size(), 5u);
  for (std::size_t i = 0; i < fake.samples.size(); ++i) {
    EXPECT_NEAR(fake.samples[i], 0.5 * static_cast<double>(i), 0.0015) << i;
  }
  EXPECT_LT(fake.loop_checks, 20);
  for (double wait : fake.waits) EXPECT_GT(wait, 0);
}

TEST(SamplerLoop, ScreenshotAtTwoSecondsAfterTheSamplesDueBefore) {
  FakeSampler fake;
  const SamplerEnd end = run_sampler_loop({true, true, 0.5}, fake.world());
  EXPECT_EQ(end, SamplerEnd::ScreenshotDue);
  ASSERT_EQ(fake.samples.size(), 4u);  // 0, 0.5, 1.0, 1.5: none at the capture itself
  EXPECT_GE(sampler_seconds(std::chrono::nanoseconds(fake.now_ns)), 2.0);
  EXPECT_LT(sampler_seconds(std::chrono::nanoseconds(fake.now_ns)), 2.002);

  FakeSampler only;
  EXPECT_EQ(run_sampler_loop({false, true, 5.0}, only.world()), SamplerEnd::ScreenshotDue);
  EXPECT_TRUE(only.samples.empty());
  EXPECT_LE(only.waits.size(), 2u);
  EXPECT_GE(sampler_seconds(std::chrono::nanoseconds(only.now_ns)), 2.0);
}

TEST(SamplerLoop, StopIsSeenBeforeAnythingElse) {
  FakeSampler fake;
  fake.stop_at_ns = 0;
  EXPECT_EQ(run_sampler_loop({true, true, 0.5}, fake.world()), SamplerEnd::StopRequested);
  EXPECT_EQ(fake.samples.size(), 1u) << "the first sample is written before the loop";
  EXPECT_TRUE(fake.waits.empty());
}

TEST(SamplerLoop, AStallGivesOneLateRowThenANewSchedule) {
  FakeSampler fake;
  fake.stop_at_ns = 3'000'000'000;
  fake.sample_cost_ns = [](std::size_t index) { return index == 0 ? 1'300'000'000 : 0; };
  run_sampler_loop({true, false, 0.5}, fake.world());
  ASSERT_EQ(fake.samples.size(), 5u);
  const double expected[] = {0.0, 1.3, 1.8, 2.3, 2.8};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(fake.samples[i], expected[i], 0.0015) << i;
}

TEST(SamplerLoop, EndlessIntervalBlocksInsteadOfSpinning) {
  for (double interval : {std::numeric_limits<double>::infinity(), 1e300}) {
    for (bool screenshot : {false, true}) {
      FakeSampler fake;
      fake.stop_at_ns = 60LL * 24 * 3600 * 1'000'000'000;  // sixty days
      run_sampler_loop({true, screenshot, interval}, fake.world());
      EXPECT_EQ(fake.samples.size(), 1u);
      if (screenshot) {
        EXPECT_GE(fake.now_ns, 2'000'000'000);
        EXPECT_LT(fake.now_ns, 60LL * 24 * 3600 * 1'000'000'000) << "stopped for the screenshot";
      } else {
        // Each wait lasts the longest poll (almost 25 days): three cover sixty days.
        EXPECT_LE(fake.waits.size(), 3u) << interval;
      }
      EXPECT_LT(fake.loop_checks, 10) << interval;
    }
  }
}

TEST(StartEventLogging, NothingRequestedDoesNothing) {
  CommonOptions options;
  std::string error;
  EXPECT_TRUE(start_event_logging(nullptr, 0, options, error));
  EXPECT_EQ(stop_signal.wake_pipe[0], -1);
  EXPECT_EQ(stop_signal.wake_pipe[1], -1);
  EXPECT_EQ(event_log.file, nullptr);
}

TEST(StartEventLogging, AnUnusableLogIsReportedAndStartsNothing) {
  TempDir dir;
  write_file(dir.file("log.csv"), "timestamp,app,event,other\n");
  CommonOptions options;
  options.logging_path = dir.file("log.csv");
  std::string error;
  EXPECT_FALSE(start_event_logging(nullptr, 0, options, error));
  EXPECT_EQ(error.rfind("logging file " + options.logging_path + " exists with different header", 0), 0u)
      << error;
  EXPECT_GE(stop_signal.wake_pipe[0], 0) << "the wake pipe comes first";
  EXPECT_EQ(event_log.file, nullptr);
  EXPECT_EQ(signal(SIGTERM, SIG_DFL), SIG_DFL) << "no handler before the log is open";
}

}  // namespace
