// The real heatlog window following the log it shows ("Graph only" on the
// HEATLOG_LOG of the run): lines appended from outside appear without a
// second report; an idle window neither repaints nor wakes; truncation and
// replacement show the log afresh, deletion keeps the view until the log
// comes back; a zoom and a table selection stay on their readings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

  // Starts heatlog and shows `contents` as its log with "Graph only".
  void start_showing(const std::string& contents) {
    write_file(log, contents);
    ASSERT_TRUE(run->start()) << run->failure();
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

  void expect_no_second_report() {
    EXPECT_EQ(count_of(run->out(), " points\n"), reports) << run->out();
    EXPECT_EQ(run->err(), "");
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
  // The pointer leaves the window, so no motion reaches it.
  ASSERT_TRUE(driver->move(run->window(), 1150, 950));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last events handled

  const PixelGrab before = run->grab_all();
  ProcessUsage used_before, used_after;
  ASSERT_TRUE(read_process_usage(run->child().pid(), used_before));
  std::this_thread::sleep_for(std::chrono::seconds(5));
  ASSERT_TRUE(read_process_usage(run->child().pid(), used_after));
  EXPECT_EQ(run->grab_all(), before);
  EXPECT_EQ(used_after.cpu_ticks, used_before.cpu_ticks);
  // Not once woken: a loop that looked every second would have switched.
  EXPECT_EQ(used_after.context_switches, used_before.context_switches);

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
  ASSERT_NO_FATAL_FAILURE(start_showing(log_lines(1, 130)));  // plots readings 11 to 130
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

}  // namespace
