// The real heatlog window following the log it shows ("Graph only" on the
// HEATLOG_LOG of the run): lines appended from outside appear without a
// second report; an idle window neither repaints nor wakes; truncation and
// replacement show the log afresh, deletion keeps the view until the log
// comes back; a zoom and a table selection stay on their readings; without
// inotify (a private user namespace with its limits at nothing) the window
// looks at the log once a second instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/process_usage.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kButtonY = 562;
constexpr int kGraphButtonX = 280;
// The statistics line, the graph and the table (window coordinates).
constexpr int kStatsY = 68, kStatsHeight = 26;
constexpr int kGraphY = 100, kGraphHeight = 175;
constexpr int kTableY = 285, kTableHeight = 195;
constexpr int kStatusY = 600, kStatusHeight = 28;  // painted last of all
constexpr int kBandX = 20, kBandWidth = 920;
// The right end of the graph, beside its plot: a wheel turn there zooms
// with the newest point held in place.
constexpr int kGraphRightEdgeX = 936, kGraphMiddleY = 190;

// Readings first..last, one minute apart, temperatures cycling over 40..46.
std::string log_lines(int first, int last) {
  std::string text;
  char line[64];
  for (int i = first; i <= last; ++i) {
    std::snprintf(line, sizeof line, "%d %.1f\n", 1700000000 + 60 * i, 40.0 + i % 7);
    text += line;
  }
  return text;
}

class FollowedWindow : public HeatlogRunTest {
 protected:
  // Starts heatlog and shows `contents` as its log with "Graph only";
  // `command` starts it through a shell script (which execs "$HEATLOG").
  void start_showing(const std::string& contents, const std::vector<std::string>& command = {}) {
    write_file(log, contents);
    ASSERT_TRUE(command.empty() ? run->start() : run->start_through(command)) << run->failure();
    const PixelGrab mock_status = status();
    ASSERT_TRUE(driver->click(run->window(), kGraphButtonX, kButtonY));
    ASSERT_TRUE(repainted_since(mock_status));
    reports = count_of(run->out(), " points\n");
    ASSERT_EQ(reports, 2);  // the example data's and the log's
  }

  // Appends from outside, the way a user's shell would.
  void shell(const std::string& command) {
    const RunResult result = run_command({"sh", "-c", command}, {{"LOG", log}});
    ASSERT_TRUE(result.finished && result.status == 0) << command << ": " << result.err;
  }

  PixelGrab stats() { return grab(kStatsY, kStatsHeight); }
  PixelGrab status() { return grab(kStatusY, kStatusHeight); }
  // True once the status line differs from `before`: the status line is
  // painted last, so the whole window has been repainted by then.
  bool repainted_since(const PixelGrab& before, int timeout_ms = 2500) {
    return run->wait_for_change(before, kBandX, kStatusY, kBandWidth, kStatusHeight, timeout_ms);
  }
  PixelGrab graph() { return grab(kGraphY, kGraphHeight); }
  // The statistics line, the graph and the table together.
  PixelGrab view() { return grab(kStatsY, kTableY + kTableHeight - kStatsY); }
  PixelGrab grab(int y, int height) {
    return driver->grab(run->window(), kBandX, y, kBandWidth, height);
  }
  bool view_becomes(const PixelGrab& expected, int timeout_ms = 2500) {
    return run->wait_for_equal(expected, kBandX, kStatsY, kBandWidth,
                               kTableY + kTableHeight - kStatsY, timeout_ms);
  }

  // What the run uses over `seconds` with the pointer out of the window (so
  // no motion reaches it), during which the window must not change.
  ProcessUsage idle_usage(int seconds) {
    ProcessUsage used;
    EXPECT_TRUE(driver->move(run->window(), 1150, 950));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last events handled
    const PixelGrab before = run->grab_all();
    ProcessUsage at_start, at_end;
    EXPECT_TRUE(read_process_usage(run->child().pid(), at_start));
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    EXPECT_TRUE(read_process_usage(run->child().pid(), at_end));
    EXPECT_EQ(run->grab_all(), before);
    used.cpu_ticks = at_end.cpu_ticks - at_start.cpu_ticks;
    used.context_switches = at_end.context_switches - at_start.context_switches;
    return used;
  }

  void expect_no_second_report() { expect_no_second_report_but(""); }
  // The same for a run whose standard error holds `said` and nothing else.
  void expect_no_second_report_but(const std::string& said) {
    EXPECT_EQ(count_of(run->out(), " points\n"), reports) << run->out();
    EXPECT_EQ(run->err(), said);
  }

  std::string log = home.file("history.log");  // the run's HEATLOG_LOG, in the log field
  int reports = 0;
};

TEST_F(FollowedWindow, AnAppendedLineShowsWithoutASecondReport) {
  ASSERT_NO_FATAL_FAILURE(start_showing(log_lines(1, 3)));
  const PixelGrab stats_before = stats();
  const PixelGrab graph_before = graph();

  ASSERT_NO_FATAL_FAILURE(shell("echo '1700000240 52.5' >> \"$LOG\""));
  EXPECT_TRUE(run->wait_for_change(stats_before, kBandX, kStatsY, kBandWidth, kStatsHeight, 2500));
  EXPECT_TRUE(run->wait_for_change(graph_before, kBandX, kGraphY, kBandWidth, kGraphHeight, 2500));
  expect_no_second_report();
  EXPECT_EQ(run->out().find("heatlog: 4 readings"), std::string::npos);
  ASSERT_TRUE(run->close());
  EXPECT_EQ(run->child().exit_code(), 0);
}

TEST_F(FollowedWindow, AnIdleWindowNeitherRepaintsNorWakes) {
  ASSERT_NO_FATAL_FAILURE(start_showing(log_lines(1, 30)));
  ProcessUsage used;
  ASSERT_NO_FATAL_FAILURE(used = idle_usage(5));
  EXPECT_EQ(used.cpu_ticks, 0);
  // Not once woken: a loop that looked every second would have switched.
  EXPECT_EQ(used.context_switches, 0);
  const PixelGrab before = run->grab_all();

  // Still following: an append wakes it.
  ASSERT_NO_FATAL_FAILURE(shell("echo '1700009999 46.0' >> \"$LOG\""));
  EXPECT_TRUE(run->wait_for_change(before, 0, 0, 960, 680, 2500));
  ASSERT_TRUE(run->close());
}

TEST_F(FollowedWindow, TruncationAndReplacementReloadDeletionKeepsTheView) {
  const std::string three = log_lines(1, 3);
  const std::string five = log_lines(1, 5);
  ASSERT_NO_FATAL_FAILURE(start_showing(three));
  const PixelGrab shows_three = view();
  const PixelGrab status_three = status();
  ASSERT_NO_FATAL_FAILURE(shell("printf '%s' '" + log_lines(4, 5) + "' >> \"$LOG\""));
  ASSERT_TRUE(repainted_since(status_three));
  const PixelGrab shows_five = view();
  EXPECT_NE(shows_five, shows_three);

  // Cut back and written again in place: shown from the start.
  ASSERT_NO_FATAL_FAILURE(shell("printf '%s' '" + three + "' > \"$LOG\""));
  EXPECT_TRUE(view_becomes(shows_three)) << "truncation";
  ASSERT_NO_FATAL_FAILURE(shell("printf '%s' '" + log_lines(4, 5) + "' >> \"$LOG\""));
  EXPECT_TRUE(view_becomes(shows_five)) << "append after truncation";

  // Replaced by a rename, the way a rotation or an editor does.
  write_file(home.file("history.log.new"), three);
  ASSERT_EQ(rename(home.file("history.log.new").c_str(), log.c_str()), 0);
  EXPECT_TRUE(view_becomes(shows_three)) << "rename over";

  // Deleted: the last view stays.
  ASSERT_EQ(unlink(log.c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(view(), shows_three) << "deletion";

  // Created again: followed again.
  ASSERT_NO_FATAL_FAILURE(shell("printf '%s' '" + five + "' > \"$LOG\""));
  EXPECT_TRUE(view_becomes(shows_five)) << "re-creation";
  expect_no_second_report();
  ASSERT_TRUE(run->close());
  EXPECT_EQ(run->child().exit_code(), 0);
}

// A zoom on the newest points: after five more readings the view still
// holds the newest sixteen, as the same zoom made afresh on them shows.
TEST_F(FollowedWindow, AZoomOnTheNewestKeepsShowingTheNewest) {
  ASSERT_NO_FATAL_FAILURE(start_showing(log_lines(1, 20)));
  // Twenty points; the wheel at the right end keeps the newest in place:
  // sixteen in view, from point 4.
  const PixelGrab full = graph();
  ASSERT_TRUE(driver->click(run->window(), kGraphRightEdgeX, kGraphMiddleY, 4));
  ASSERT_TRUE(run->wait_for_change(full, kBandX, kGraphY, kBandWidth, kGraphHeight));
  const PixelGrab status_before = status();
  ASSERT_NO_FATAL_FAILURE(shell("printf '%s' '" + log_lines(21, 25) + "' >> \"$LOG\""));
  ASSERT_TRUE(repainted_since(status_before));
  const PixelGrab kept = graph();

  // The same view made by hand on the 25 points: reset, then two turns at
  // the right end (25 -> 20 -> 16 in view, ending at the newest).
  ASSERT_TRUE(driver->keys({"r"}));
  ASSERT_TRUE(run->wait_for_change(kept, kBandX, kGraphY, kBandWidth, kGraphHeight));
  ASSERT_TRUE(driver->click(run->window(), kGraphRightEdgeX, kGraphMiddleY, 4));
  ASSERT_TRUE(driver->click(run->window(), kGraphRightEdgeX, kGraphMiddleY, 4));
  EXPECT_TRUE(run->wait_for_equal(kept, kBandX, kGraphY, kBandWidth, kGraphHeight));
  expect_no_second_report();
  ASSERT_TRUE(run->close());
}

// A zoom in the middle of a full plot and a selected table row: five more
// readings push the plotted window on, and both stay on their readings.
// The new readings lie within the old range and end on the old last
// temperature, so the graph, kept on the same readings, looks the same.
TEST_F(FollowedWindow, AZoomAndASelectionStayOnTheirReadings) {
  ASSERT_NO_FATAL_FAILURE(start_showing(log_lines(1, 130)));      // plots readings 11 to 130
  ASSERT_TRUE(driver->click(run->window(), 480, kGraphMiddleY));  // focuses the graph
  const PixelGrab full = graph();
  ASSERT_TRUE(driver->keys({"plus"}));  // 96 points in view, readings 23 to 118
  ASSERT_TRUE(run->wait_for_change(full, kBandX, kGraphY, kBandWidth, kGraphHeight));
  // Table row 7 (reading 18); the pointer then rests on the table, away
  // from the graph's crosshair.
  ASSERT_TRUE(driver->click(run->window(), 100, kTableFirstRowY + 7 * kTableRowHeight + 9));
  ASSERT_TRUE(wait_until([&] { return run->selected_table_row() == 7; }, 5000));
  const PixelGrab zoomed = graph();
  const PixelGrab status_before = status();

  std::string more;
  const double temps[] = {45.0, 46.0, 40.0, 41.0, 44.0};  // reading 130 was 44.0
  for (int i = 0; i < 5; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%d %.1f\n", 1700000000 + 60 * (131 + i), temps[i]);
    more += line;
  }
  ASSERT_NO_FATAL_FAILURE(shell("printf '%s' '" + more + "' >> \"$LOG\""));
  ASSERT_TRUE(repainted_since(status_before));
  EXPECT_EQ(graph(), zoomed);
  EXPECT_EQ(run->selected_table_row(), 2);  // reading 18 of 16 to 135
  expect_no_second_report();
  ASSERT_TRUE(run->close());
}

// True when a private user namespace can be made here (`unshare -U -r`);
// otherwise `why` holds its error.
bool user_namespaces_allowed(std::string& why) {
  static const RunResult probe = run_command({"unshare", "-U", "-r", "true"});
  why = probe.err;
  return probe.finished && probe.status == 0;
}

// No inotify to be had, from the start (no instance, no watch left) or once
// the watches run out later (a limit of two: the directory and the file,
// and none for the file that replaces it): the window says once that it
// looks at the log instead, shows an appended line within about a second,
// wakes about once a second and uses next to no CPU in between, and answers
// the close request at once.
TEST_F(FollowedWindow, WithoutInotifyTheWindowLooksAtTheLogOnceASecond) {
  std::string why;
  if (!user_namespaces_allowed(why)) {
    if (running_in_ci()) FAIL() << "private user namespaces needed in CI: " << why;
    GTEST_SKIP() << "skipping: unshare -U -r is not permitted here: " << why;
  }
  struct Case {
    const char* name;
    const char* limit;    // written in the namespace before heatlog starts
    bool runs_out_later;  // inotify works until the log is replaced
    const char* reason;
  };
  const Case cases[] = {
      {"no instance", "echo 0 > /proc/sys/user/max_inotify_instances", false,
       "Too many open files"},
      {"no watch", "echo 0 > /proc/sys/user/max_inotify_watches", false, "No space left on device"},
      {"watches run out at a rotation", "echo 2 > /proc/sys/user/max_inotify_watches", true,
       "No space left on device"},
  };
  const std::string said_prefix = "heatlog: cannot watch " + log + " for changes (";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run = std::make_unique<HeatlogRun>(*driver, home);
    ASSERT_NO_FATAL_FAILURE(start_showing(
        log_lines(1, 3),
        {"unshare", "-U", "-r", "sh", "-c", std::string(c.limit) + " && exec \"$HEATLOG\""}));
    const std::string said = said_prefix + c.reason + "); looking at it once a second instead\n";
    if (c.runs_out_later) {
      EXPECT_EQ(run->err(), "");
      const PixelGrab status_before = status();
      // Rotated in one step: a new file takes the log's name while the old
      // one, still watched, lives on beside it, so the new one needs a third
      // watch whenever the window looks (two renames would leave a moment
      // without a file, in which the old watch may already have gone).
      const std::string rotated = home.file("history.log.1");
      write_file(rotated, log_lines(1, 2));
      ASSERT_EQ(renameat2(AT_FDCWD, rotated.c_str(), AT_FDCWD, log.c_str(), RENAME_EXCHANGE), 0)
          << std::strerror(errno);
      EXPECT_TRUE(repainted_since(status_before)) << "rotation";
    }
    EXPECT_TRUE(wait_until([&] { return run->err() == said; }, 2500)) << run->err();

    if (&c == &cases[0]) {
      // Idle: one look a second, and nothing else.
      ProcessUsage used;
      ASSERT_NO_FATAL_FAILURE(used = idle_usage(4));
      // Ticks are sampled at 100 Hz, so a few looks may be charged one
      // each on a loaded machine; a loop that never slept would take ~400.
      EXPECT_LE(used.cpu_ticks, 4);
      std::printf("idle without inotify: %ld wake-ups in 4 s\n", used.context_switches);
      // Each look is two wake-ups: its time, and the answer of the log
      // reader that looks (a child process, so that a log whose file
      // system stopped answering cannot hold the window).
      EXPECT_GE(used.context_switches, 3);   // it does look
      EXPECT_LE(used.context_switches, 10);  // but no more than about once a second
    }

    const PixelGrab stats_before = stats();
    ASSERT_NO_FATAL_FAILURE(shell("echo '1700009999 52.5' >> \"$LOG\""));
    EXPECT_TRUE(run->wait_for_change(stats_before, kBandX, kStatsY, kBandWidth, kStatsHeight, 2500))
        << "the appended line did not show";
    expect_no_second_report_but(said);
    const long ms = run->timed_close(5000);
    std::printf("%s: close request answered in %ld ms\n", c.name, ms);
    ASSERT_GE(ms, 0);
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(run->child().exit_code(), 0);
  }
}

}  // namespace
