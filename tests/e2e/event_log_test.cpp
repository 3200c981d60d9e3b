// The CSV event log and the ends of a run, with the real binary under
// private X servers: the header rules, the rows, and every way a logging run
// can end (SIGINT, SIGTERM, an early SIGTERM, the window manager's close
// request, the window destroyed by another client, a written and a failed
// screenshot), each repeated in parallel to shake out races. Every run must
// end with its status within two seconds of the event that ends it, and its
// log must end with exactly one "shutdown" row.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/event_log_watch.h"
#include "tests/support/png_inspect.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

const std::string& kHeader = kEventLogHeader;

class EventLogRun : public ::testing::Test {
 protected:
  void SetUp() override { HEATLOG_REQUIRE_XVFB(server_); }

  // Starts heatlog with `args`, waits for `rows` sample rows in `csv`, stops it
  // with SIGTERM and returns the log.
  std::string log_some_rows(const std::vector<std::string>& args, const std::string& csv,
                            int rows) {
    ChildProcess child;
    EXPECT_TRUE(child.start(heatlog_argv(args), heatlog_env(server_->display_name(), home_)));
    EXPECT_TRUE(wait_for_file(
        csv, [&](const std::string& t) { return sample_rows(t) >= rows; }, child.pid(), 15000))
        << child.err();
    child.signal(SIGTERM);
    EXPECT_TRUE(child.wait(2000)) << "no end within 2 s of SIGTERM";
    EXPECT_TRUE(child.exited());
    EXPECT_EQ(child.exit_code(), 0) << child.err();
    return read_file(csv);
  }

  XvfbServer* server_ = nullptr;
  TempDir home_;
};

TEST_F(EventLogRun, NewLogInMissingDirectoriesGetsHeaderSamplesAndShutdown) {
  const std::string csv = home_.file("logs/2024/events.csv");
  const std::string text = log_some_rows({"--logging", csv, "--interval", "0.1"}, csv, 4);
  EXPECT_EQ(check_finished_log(text), "") << text;
  EXPECT_GE(sample_rows(text), 4);
  EXPECT_EQ(count_of(text, "timestamp,"), 1);
}

TEST_F(EventLogRun, ExistingHeaderIsAppendedToWithoutASecondOne) {
  for (const std::string ending : {"\n", "\r\n"}) {
    const std::string csv = home_.file("existing.csv");
    const std::string before = kHeader + ending + "2020-01-01T00:00:00Z,heatlog,shutdown,,\n";
    write_file(csv, before);
    const std::string text = log_some_rows({"--logging", csv, "--interval", "0.1"}, csv, 2);
    ASSERT_EQ(text.substr(0, before.size()), before) << "the old rows must stay as they were";
    const std::string appended = text.substr(before.size());
    EXPECT_EQ(count_of(text, "timestamp,"), 1) << text;
    EXPECT_EQ(check_finished_log(kHeader + "\n" + appended), "") << text;
  }
}

TEST_F(EventLogRun, EmptyFileGetsTheHeader) {
  const std::string csv = home_.file("empty.csv");
  write_file(csv, "");
  const std::string text = log_some_rows({"--logging", csv}, csv, 1);
  EXPECT_EQ(check_finished_log(text), "") << text;
  // The default interval of 5 s: only the first sample before the stop.
  EXPECT_EQ(sample_rows(text), 1);
}

TEST_F(EventLogRun, ForeignHeaderIsRefusedAndTheFileKept) {
  const std::string csv = home_.file("other.csv");
  const std::string before =
      "timestamp,app,event,cpu_percent\r\n2020-01-01T00:00:00Z,cpu,sample,7\n";
  write_file(csv, before);
  const RunResult result = run_command(heatlog_argv({"--logging", csv}),
                                       heatlog_env(server_->display_name(), home_), 10000);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "error: logging file " + csv +
                            " exists with different header 'timestamp,app,event,cpu_percent', "
                            "expected '" +
                            kHeader + "'; refusing to append/truncate\n");
  EXPECT_EQ(read_file(csv), before);
}

TEST_F(EventLogRun, UnopenablePathGivesTheSystemsReason) {
  write_file(home_.file("blocker"), "a file\n");
  const std::string csv = home_.file("blocker/deeper/log.csv");
  const RunResult result = run_command(heatlog_argv({"--logging", csv}),
                                       heatlog_env(server_->display_name(), home_), 10000);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "error: cannot open logging file " + csv + ": Not a directory\n");
}

TEST_F(EventLogRun, ScreenshotPassesTheStandardCheckers) {
  const std::string shot = home_.file("shot.png");
  const RunResult result = run_command(heatlog_argv({"--screenshot", shot}),
                                       heatlog_env(server_->display_name(), home_), 15000);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "screenshot written to " + shot + "\n");
  const StoredPng png = inspect_stored_png(read_file(shot));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 960u);
  EXPECT_EQ(png.height, 680u);
  EXPECT_EQ(png.rgb.size(), 960u * 680 * 3) << "image data size";
  const RunResult check = run_command({"pngcheck", "-v", shot});
  if (check.status == 127 && !running_in_ci()) GTEST_SKIP() << "pngcheck missing";
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("No errors detected"), std::string::npos) << check.out;
  const RunResult fix = run_command({"pngfix", shot});
  EXPECT_EQ(fix.status, 0) << fix.out << fix.err;
  EXPECT_NE(fix.out.find("IDAT OK"), std::string::npos) << fix.out << fix.err;
}

// --- every way a logging run ends, repeated in parallel ---

enum class Ending {
  Interrupt,
  Terminate,
  EarlyTerminate,
  CloseRequest,
  ScreenshotWritten,
  ScreenshotFailed,
  CloseAroundScreenshot,
  WindowDestroyed,
  DestroyedWhileDrawing,
  DestroyedAroundScreenshot,
};

const char* name_of(Ending ending) {
  switch (ending) {
    case Ending::Interrupt:
      return "SIGINT";
    case Ending::Terminate:
      return "SIGTERM";
    case Ending::EarlyTerminate:
      return "early SIGTERM";
    case Ending::CloseRequest:
      return "WM_DELETE_WINDOW";
    case Ending::ScreenshotWritten:
      return "screenshot written";
    case Ending::ScreenshotFailed:
      return "screenshot failed";
    case Ending::CloseAroundScreenshot:
      return "WM_DELETE_WINDOW around the screenshot";
    case Ending::WindowDestroyed:
      return "window destroyed";
    case Ending::DestroyedWhileDrawing:
      return "window destroyed while the pointer moves over it";
    case Ending::DestroyedAroundScreenshot:
      return "window destroyed around the screenshot";
  }
  return "?";
}

// A run whose window another client destroyed: status 1 and the one line
// saying so, no X error on the way; the log was checked already. Around a
// screenshot the capture may come first: then it was written (status 0) or
// it met the destroyed window (status 1 with its error).
std::string check_destroyed_window_run(const ChildProcess& child, const std::string& shot) {
  const std::string err = child.err();
  if (err.find("X Error") != std::string::npos || err.find("Sanitizer") != std::string::npos ||
      err.find("runtime error") != std::string::npos) {
    return "unexpected report: " + err;
  }
  if (!shot.empty() && child.exit_code() == 0) {
    const StoredPng png = inspect_stored_png(read_file(shot));
    return png.ok ? std::string() : "bad screenshot: " + png.error;
  }
  if (child.exit_code() != 1)
    return "status " + std::to_string(child.exit_code()) + "; stderr: " + err;
  const bool said_so = count_of(err, "heatlog: window destroyed\n") == 1;
  const bool capture_failed = !shot.empty() && err.find("error: ") != std::string::npos;
  if (!said_so && !capture_failed) return "no \"window destroyed\" line: " + err;
  if (!shot.empty() && file_exists(shot)) return "status 1, yet a screenshot file";
  return {};
}

// One run; the empty text when everything held.
std::string run_one_ending(Ending ending, int repetition, XvfbServer& server, XDriver& driver) {
  TempDir home;
  const std::string csv = home.file("log.csv");
  const bool quiet = repetition % 2 == 1;
  std::vector<std::string> args = {"--logging", csv, "--interval", "0.05"};
  std::string shot;
  if (ending == Ending::ScreenshotWritten || ending == Ending::CloseAroundScreenshot ||
      ending == Ending::DestroyedAroundScreenshot) {
    shot = home.file("shot.png");
  }
  if (ending == Ending::ScreenshotFailed) {
    write_file(home.file("blocker"), "a file\n");
    shot = home.file("blocker/shot.png");
  }
  if (!shot.empty()) args.insert(args.end(), {"--screenshot", shot});
  if (quiet) args.push_back("--quiet");

  ChildProcess child;
  if (!child.start(heatlog_argv(args), heatlog_env(server.display_name(), home))) return "no start";
  // The first sample row: the handler is installed and the sampler runs.
  if (!wait_for_file(
          csv, [](const std::string& t) { return sample_rows(t) >= 1; }, child.pid(), 20000)) {
    child.signal(SIGKILL);
    child.wait(5000);
    return "no first sample row; stderr: " + child.err();
  }
  const auto first_sample = std::chrono::steady_clock::now();
  int deadline_ms = 2000;
  switch (ending) {
    case Ending::Interrupt:
    case Ending::Terminate:
      wait_for_file(
          csv, [](const std::string& t) { return sample_rows(t) >= 3; }, child.pid(), 10000);
      child.signal(ending == Ending::Interrupt ? SIGINT : SIGTERM);
      break;
    case Ending::EarlyTerminate:
      // Somewhere in the first 200 ms of the sampler, while the window is being built.
      std::this_thread::sleep_for(std::chrono::milliseconds(repetition * 37 % 200));
      child.signal(SIGTERM);
      break;
    case Ending::CloseRequest: {
      const Window window = driver.wait_for_viewable("heatlog - panecraft", 20000);
      if (window == 0) {
        child.signal(SIGKILL);
        child.wait(5000);
        return "no window";
      }
      driver.send_delete_window(window);
      break;
    }
    case Ending::ScreenshotWritten:
    case Ending::ScreenshotFailed:
      // Due 2 s after the sampler started, then 300 ms of settling.
      deadline_ms = 2300 + 2000;
      break;
    case Ending::CloseAroundScreenshot: {
      // The window closes just before, at or during the capture (1.9 to
      // 2.4 s after the sampler wrote its first row): the connection is
      // closed while the sampler is about to use it or is using it.
      const Window window = driver.wait_for_viewable("heatlog - panecraft", 20000);
      if (window == 0) {
        child.signal(SIGKILL);
        child.wait(5000);
        return "no window";
      }
      std::this_thread::sleep_until(first_sample +
                                    std::chrono::milliseconds(1900 + repetition * 29 % 500));
      driver.send_delete_window(window);
      break;
    }
    case Ending::WindowDestroyed:
    case Ending::DestroyedWhileDrawing:
    case Ending::DestroyedAroundScreenshot: {
      const Window window = driver.wait_for_viewable("heatlog - panecraft", 20000);
      if (window == 0) {
        child.signal(SIGKILL);
        child.wait(5000);
        return "no window";
      }
      // While the pointer sweeps over it the window repaints all the time,
      // so requests on the window are under way when it goes.
      std::thread sweep;
      if (ending == Ending::DestroyedWhileDrawing) {
        int x = 0, y = 0;
        driver.to_root(window, 100, 150, x, y);
        sweep = std::thread(
            [&server, x, y] { XDriver::sweep_pointer(server.display_name(), x, y, 300); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + repetition * 7 % 60));
      }
      if (ending == Ending::DestroyedAroundScreenshot) {
        std::this_thread::sleep_until(first_sample +
                                      std::chrono::milliseconds(1900 + repetition * 29 % 500));
      }
      const bool destroyed = driver.destroy_window(window);
      if (sweep.joinable()) sweep.join();
      // Late in the screenshot's window the run may be over already, its
      // window gone with it.
      if (!destroyed && ending != Ending::DestroyedAroundScreenshot) {
        child.signal(SIGKILL);
        child.wait(5000);
        return "xdotool windowclose failed";
      }
      break;
    }
  }
  if (!child.wait(deadline_ms)) {
    child.signal(SIGKILL);
    child.wait(5000);
    return std::string("did not end within ") + std::to_string(deadline_ms) + " ms";
  }
  const std::string log_problem = check_finished_log(read_file(csv));
  if (!log_problem.empty()) return log_problem + "\n" + read_file(csv);
  if (!child.exited()) return "killed by signal " + std::to_string(child.term_signal());
  if (ending == Ending::WindowDestroyed || ending == Ending::DestroyedWhileDrawing ||
      ending == Ending::DestroyedAroundScreenshot) {
    return check_destroyed_window_run(child, shot);
  }
  const int want = ending == Ending::ScreenshotFailed ? 1 : 0;
  if (child.exit_code() != want) {
    return "status " + std::to_string(child.exit_code()) + "; stderr: " + child.err();
  }

  const std::string err = child.err();
  if (err.find("Sanitizer") != std::string::npos ||
      err.find("runtime error") != std::string::npos) {
    return "sanitizer report: " + err;
  }
  if (ending == Ending::CloseAroundScreenshot && file_exists(shot)) {
    // Either the window closed first (no picture) or the capture finished.
    const StoredPng png = inspect_stored_png(read_file(shot));
    if (!png.ok) return "bad screenshot: " + png.error;
  }
  if (ending == Ending::ScreenshotWritten) {
    const std::string confirmation = "screenshot written to " + shot + "\n";
    if ((err.find(confirmation) != std::string::npos) == quiet) {
      return std::string(quiet ? "confirmation printed although quiet" : "no confirmation") + ": " +
             err;
    }
    const StoredPng png = inspect_stored_png(read_file(shot));
    if (!png.ok) return "bad screenshot: " + png.error;
    if (png.width != 960 || png.height != 680) return "screenshot size";
  }
  if (ending == Ending::ScreenshotFailed) {
    if (err.find("error: cannot write screenshot " + shot + ": Not a directory\n") ==
        std::string::npos) {
      return "no failure message: " + err;
    }
    if (file_exists(shot)) return "a failed screenshot left a file";
  }
  return {};
}

TEST(RunEndings, EveryEndingGivesItsStatusAndOneFinalShutdownRow) {
  XInitThreads();
  constexpr int kRepetitions = 20;
  const Ending endings[] = {Ending::Interrupt,
                            Ending::Terminate,
                            Ending::EarlyTerminate,
                            Ending::CloseRequest,
                            Ending::ScreenshotWritten,
                            Ending::ScreenshotFailed,
                            Ending::CloseAroundScreenshot,
                            Ending::WindowDestroyed,
                            Ending::DestroyedWhileDrawing,
                            Ending::DestroyedAroundScreenshot};
  struct Task {
    Ending ending;
    int repetition;
  };
  std::vector<Task> tasks;
  // Slow (screenshot) runs first, so the pool drains evenly.
  for (int r = 0; r < kRepetitions; ++r) {
    for (Ending ending : {Ending::ScreenshotWritten, Ending::ScreenshotFailed,
                          Ending::CloseAroundScreenshot, Ending::DestroyedAroundScreenshot}) {
      tasks.push_back({ending, r});
    }
  }
  for (int r = 0; r < kRepetitions; ++r) {
    for (Ending ending : endings) {
      if (ending != Ending::ScreenshotWritten && ending != Ending::ScreenshotFailed &&
          ending != Ending::CloseAroundScreenshot && ending != Ending::DestroyedAroundScreenshot) {
        tasks.push_back({ending, r});
      }
    }
  }

  // One X server per worker: the close request finds the window by its
  // title, and a screenshot must not see another run's window on top.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 10u);
  std::vector<std::unique_ptr<XvfbServer>> servers;
  for (unsigned i = 0; i < workers; ++i) {
    auto server = std::make_unique<XvfbServer>();
    std::string error;
    if (!server->start(XvfbOptions{}, error)) {
      if (running_in_ci()) FAIL() << "X server needed in CI: " << error;
      GTEST_SKIP() << "skipping X test: " << error;
    }
    servers.push_back(std::move(server));
  }

  std::atomic<std::size_t> next{0};
  std::mutex failures_lock;
  std::vector<std::string> failures;
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&, w] {
      XDriver driver(servers[w]->display_name());
      for (std::size_t i = next++; i < tasks.size(); i = next++) {
        const std::string problem =
            run_one_ending(tasks[i].ending, tasks[i].repetition, *servers[w], driver);
        if (!problem.empty()) {
          std::lock_guard<std::mutex> lock(failures_lock);
          failures.push_back(std::string(name_of(tasks[i].ending)) + " #" +
                             std::to_string(tasks[i].repetition) + ": " + problem);
        }
      }
    });
  }
  for (auto& thread : pool) thread.join();
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << tasks.size() << " runs failed";
}

}  // namespace
