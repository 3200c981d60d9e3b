// The window following its log, on a window whose widgets exist without a
// server (the repaint is skipped without a display) and on real files: the
// buttons start and stop following, a change reloads the window once its
// burst settled, and the view stays where the user left it.
// gtest before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "app/followed_log.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/loaded_history.h"
#include "app/log_refresh.h"
#include "app/main_window.h"
#include "app/shown_history.h"
#include "app/window_building.h"
#include "tests/support/test_util.h"

namespace {

// Readings first..last (1-based), one minute apart, temperatures cycling
// through 40..46 so that every window of them looks different.
std::string log_lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += history_line(1700000000 + 60 * i, 40.0 + i % 7);
  return text;
}

int occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

class FollowingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    build_main_widgets(w);
    connect_button_actions(w);
    loaded_history() = LoadedHistory{};
    log = dir.file("heat.log");
    w.log_entry->set_text(log);
  }
  void TearDown() override {
    stop_following_log(w);
    loaded_history() = LoadedHistory{};
  }

  void append(const std::string& lines) {
    ASSERT_EQ(append_history_lines(log, lines).outcome, AppendOutcome::Appended);
  }

  // What the event loop does: wait for the follower (at most 2 s here), take
  // its events, and serve again once the reload fell due. True when the
  // window was reloaded.
  bool serve_change() {
    const FollowWait wait = followed_log_wait(w, clock);
    if (wait.fd < 0) return false;
    pollfd p{wait.fd, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return false;
    if (serve_followed_log(w, true, clock)) return true;  // at once after a quiet spell
    const int settle = followed_log_wait(w, clock).timeout_ms;
    if (settle < 0) return false;  // no reload pending: nothing that concerns the log
    clock += settle;
    return serve_followed_log(w, false, clock);
  }

  MainWindow w;
  TempDir dir;
  std::string log;
  StdoutCapture out;
  std::int64_t clock = monotonic_ms();
};

TEST_F(FollowingWindow, AppendedLinesReloadTheWindowWithoutAReport) {
  append(log_lines(1, 3));
  graph_only(w);
  ASSERT_TRUE(w.follow.active);
  const std::string printed = out.contents();
  EXPECT_EQ(occurrences(printed, " points\n"), 1);

  append(log_lines(4, 5));
  ASSERT_TRUE(serve_change());
  EXPECT_EQ(w.stats_label->look.text,
            "readings 5 | min 41.0 C | max 45.0 C | latest 45.0 C | log " + log);
  EXPECT_EQ(w.history_graph->plotted.series.at(0).values.size(), 5u);
  EXPECT_EQ(w.history_table->rows.size(), 5u);
  EXPECT_EQ(w.status_label->look.text, "heatlog: 5 readings, 41.0 C min / 45.0 C max");
  EXPECT_EQ(w.message_label->look.text, "graph only (read-only)");
  EXPECT_EQ(out.contents(), printed);  // no second report

  // Nothing more: the follower has nothing to wait on, and no time limit.
  EXPECT_EQ(followed_log_wait(w, clock).timeout_ms, -1);
  pollfd p{w.log_follower.fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
}

TEST_F(FollowingWindow, AnAppendShowsAtOnceAndTheRestOfABurstInOneMoreReload) {
  append(log_lines(1, 3));
  graph_only(w);
  append(log_lines(4, 4));
  const FollowWait first = followed_log_wait(w, clock);
  pollfd p{first.fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_TRUE(serve_followed_log(w, true, clock));  // after a quiet spell: at once
  EXPECT_EQ(w.history_table->rows.size(), 4u);

  // The rest of the burst, while that reload settles: the first of it wakes
  // the loop, and the rest is read when the settle time is over.
  const FollowWait listening = followed_log_wait(w, clock + 10);
  EXPECT_EQ(listening.fd, w.log_follower.fd);
  EXPECT_EQ(listening.timeout_ms, -1);
  for (int i = 5; i <= 40; ++i) append(log_lines(i, i));
  p = pollfd{listening.fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_FALSE(serve_followed_log(w, true, clock + 10));
  const FollowWait settling = followed_log_wait(w, clock + 10);
  EXPECT_EQ(settling.fd, -1);
  EXPECT_EQ(settling.timeout_ms, kReloadSettleMs - 10);
  EXPECT_FALSE(serve_followed_log(w, false, clock + kReloadSettleMs - 1));
  EXPECT_EQ(w.history_table->rows.size(), 4u);
  EXPECT_TRUE(serve_followed_log(w, false, clock + kReloadSettleMs));
  EXPECT_EQ(w.history_table->rows.size(), 40u);
  // All of the burst was read with it.
  EXPECT_FALSE(serve_followed_log(w, false, clock + 10 * kReloadSettleMs));
  EXPECT_EQ(followed_log_wait(w, clock).fd, w.log_follower.fd);
}

// The view stays on what the user looked at (log_refresh.h says how): here
// a zoom in the middle of a full plot and a selected row, moved along with
// their readings as five new ones push the plotted window on.
TEST_F(FollowingWindow, AZoomAndASelectionStayOnTheirReadings) {
  append(log_lines(1, 130));
  graph_only(w);
  Graph& graph = *w.history_graph;
  ListView& table = *w.history_table;
  graph.plotted.view_start = 12;  // plotted readings 23 to 118 of 11 to 130
  graph.plotted.view_count = 96;
  graph.dragging = true;  // and a drag under way from there
  graph.drag_start = 10;
  table.selected = 30;  // reading 41
  table.look.top_row = 25;

  append(log_lines(131, 135));
  ASSERT_TRUE(serve_change());
  EXPECT_EQ(graph.plotted.x_labels.front(), "16");
  EXPECT_DOUBLE_EQ(graph.plotted.view_start, 7);  // readings 23 to 118 still
  EXPECT_DOUBLE_EQ(graph.plotted.view_count, 96);
  EXPECT_DOUBLE_EQ(graph.drag_start, 5);
  EXPECT_EQ(table.selected, 25);
  EXPECT_EQ(table.rows.at(25).at(0), "41");
  EXPECT_EQ(table.look.top_row, 20);

  // A zoom on the newest points keeps showing the newest.
  graph.dragging = false;
  graph.plotted.view_start = 120 - 30;
  graph.plotted.view_count = 30;
  append(log_lines(136, 137));
  ASSERT_TRUE(serve_change());
  EXPECT_DOUBLE_EQ(graph.plotted.view_start, 90);
  EXPECT_EQ(graph.plotted.x_labels.at(90), "108");  // plotted 18 to 137: the newest 30
  EXPECT_EQ(table.rows.at(table.selected).at(0), "41");
}

TEST_F(FollowingWindow, TruncationAndReplacementShowTheLogAfresh) {
  append(log_lines(1, 20));
  graph_only(w);
  struct Case {
    const char* what;
    void (*change)(const std::string& path, const std::string& spare);
    int readings;
  };
  const Case cases[] = {
      {"truncated, then written",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(truncate(path.c_str(), 0), 0);
         ASSERT_EQ(append_history_lines(path, log_lines(1, 4)).outcome, AppendOutcome::Appended);
       },
       4},
      {"renamed over by a longer one",
       [](const std::string& path, const std::string& spare) {
         write_file(spare, log_lines(50, 80));
         ASSERT_EQ(rename(spare.c_str(), path.c_str()), 0);
       },
       31},
      {"rotated",
       [](const std::string& path, const std::string& spare) {
         ASSERT_EQ(rename(path.c_str(), spare.c_str()), 0);
         ASSERT_EQ(append_history_lines(path, log_lines(90, 91)).outcome, AppendOutcome::Appended);
       },
       2},
  };
  for (const Case& c : cases) {
    w.history_graph->plotted.view_start = 1;
    w.history_graph->plotted.view_count = 5;
    w.history_table->selected = 1;
    c.change(log, dir.file("spare.log"));
    ASSERT_TRUE(serve_change()) << c.what;
    EXPECT_EQ(w.history_table->rows.size(), static_cast<std::size_t>(c.readings)) << c.what;
    EXPECT_EQ(w.history_graph->plotted.view_start, 0) << c.what;
    EXPECT_EQ(w.history_graph->plotted.view_count, 0) << c.what;
    EXPECT_EQ(w.history_table->selected, 0) << c.what;
  }
}

TEST_F(FollowingWindow, ADeletedLogLeavesTheViewAndIsFollowedWhenItComesBack) {
  append(log_lines(1, 6));
  graph_only(w);
  w.history_graph->plotted.view_start = 1;
  w.history_graph->plotted.view_count = 5;
  const std::string stats = w.stats_label->look.text;

  ASSERT_EQ(unlink(log.c_str()), 0);
  EXPECT_FALSE(serve_change());
  EXPECT_EQ(w.stats_label->look.text, stats);
  EXPECT_EQ(w.history_table->rows.size(), 6u);
  EXPECT_EQ(w.history_graph->plotted.view_count, 5);

  append(log_lines(1, 2));  // the same first lines, in a new file: afresh
  ASSERT_TRUE(serve_change());
  EXPECT_EQ(w.history_table->rows.size(), 2u);
  EXPECT_EQ(w.history_graph->plotted.view_count, 0);
  append(log_lines(3, 3));
  ASSERT_TRUE(serve_change());
  EXPECT_EQ(w.history_table->rows.size(), 3u);
}

TEST_F(FollowingWindow, WhatDoesNotChangeTheLogDoesNotReload) {
  append(log_lines(1, 3));
  graph_only(w);
  // The look the loop makes at once after the log was shown finds it as read.
  EXPECT_EQ(followed_log_wait(w, clock).timeout_ms, 0);
  EXPECT_FALSE(serve_followed_log(w, false, clock));
  write_file(dir.file("neighbour.log"), "x\n");  // an entry beside it
  EXPECT_FALSE(serve_change());
  EXPECT_EQ(followed_log_wait(w, clock).timeout_ms, -1);
}

TEST_F(FollowingWindow, ALogMissingAtFirstShowsWhenItIsCreated) {
  w.log_entry->set_text(dir.file("cache/toolshed/heat.log"));
  log = dir.file("cache/toolshed/heat.log");
  graph_only(w);
  EXPECT_EQ(w.stats_label->look.text, "readings 0 | log " + log);
  append(log_lines(1, 2));  // creates the directories too
  // The directories and the file arrive in several events.
  for (int round = 0; round < 3 && w.history_table->rows.empty(); ++round) serve_change();
  EXPECT_EQ(w.history_table->rows.size(), 2u);
}

TEST_F(FollowingWindow, AChangeBetweenTheLoadAndTheWatchIsNotLost) {
  append(log_lines(1, 3));
  const LogSource loaded = show_history(w, log, "shown");
  append(log_lines(4, 4));  // before the watches exist
  follow_shown_log(w, log, "shown", loaded, clock);
  EXPECT_EQ(followed_log_wait(w, clock).timeout_ms, 0);  // a look is due at once
  EXPECT_TRUE(serve_followed_log(w, false, clock + kReloadSettleMs));
  EXPECT_EQ(w.history_table->rows.size(), 4u);
}

TEST_F(FollowingWindow, OnlyHistoryLogsAreFollowed) {
  append(log_lines(1, 3));
  graph_only(w);
  ASSERT_TRUE(w.follow.active);

  // The scratch logs go to a private directory of the test's own.
  TempDir scratch_dir;
  ScratchEnv scratch;
  scratch.runtime_dir = scratch_dir.path();
  scratch.uid = geteuid();

  // The self-test leaves the shown log, and following it, as they were.
  run_selftest(w, scratch);
  EXPECT_TRUE(w.follow.active);

  const std::string mock = scratch_dir.file(kMockLogName);
  show_example_data(w, scratch);
  EXPECT_FALSE(w.follow.active);
  EXPECT_EQ(w.log_follower.fd, -1);
  EXPECT_EQ(followed_log_wait(w, clock).fd, -1);
  EXPECT_EQ(followed_log_wait(w, clock).timeout_ms, -1);
  ASSERT_EQ(append_history_lines(mock, log_lines(30, 31)).outcome, AppendOutcome::Appended);
  EXPECT_FALSE(serve_followed_log(w, true, clock + 10 * kReloadSettleMs));
  EXPECT_EQ(w.history_table->rows.size(), 24u);

  // "Log + graph" follows too, even when it found no sensor to log.
  TempDir sysfs;
  ReadingEnv env;
  env.sysfs_root = sysfs.path();
  log_and_graph(w, env);
  EXPECT_TRUE(w.follow.active);
  append(log_lines(4, 4));
  ASSERT_TRUE(serve_change());
  EXPECT_EQ(w.history_table->rows.size(), 4u);
}

// No inotify instance to be had (here: no descriptor left for one, which
// fails the same way as a user out of instances): the window looks at the
// file once a second instead, says so once, and reloads what changed.
TEST_F(FollowingWindow, WithoutInotifyTheLogIsLookedAtOnceASecond) {
  append(log_lines(1, 3));
  const LogSource shown = show_history(w, log, "graph only (read-only)");
  CapturedStream err;
  auto follow_without_descriptors = [&] {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int first_free = dup(0);
    ASSERT_GE(first_free, 0);
    close(first_free);
    rlimit none_left = saved;
    none_left.rlim_cur = static_cast<rlim_t>(first_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none_left), 0);
    const LogSource current = w.follow.active ? w.follow.shown : shown;
    follow_shown_log(w, log, "graph only (read-only)", current, clock, err.get());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  };
  ASSERT_NO_FATAL_FAILURE(follow_without_descriptors());
  const std::string said =
      "heatlog: cannot watch " + log +
      " for changes (Too many open files); looking at it once a second instead\n";
  EXPECT_EQ(err.contents(), said);
  ASSERT_TRUE(w.follow.active);
  EXPECT_TRUE(w.follow.looking);
  EXPECT_EQ(w.log_follower.fd, -1);

  // The first look at once (nothing changed since the load), then none for
  // a second: the loop sleeps on the X connection alone.
  EXPECT_EQ(followed_log_wait(w, clock).fd, -1);
  EXPECT_EQ(followed_log_wait(w, clock).timeout_ms, 0);
  EXPECT_FALSE(serve_followed_log(w, false, clock, err.get()));
  EXPECT_EQ(followed_log_wait(w, clock).timeout_ms, kLookIntervalMs);
  append(log_lines(4, 5));
  EXPECT_FALSE(serve_followed_log(w, false, clock + kLookIntervalMs - 1, err.get()));
  EXPECT_EQ(w.history_table->rows.size(), 3u);
  EXPECT_TRUE(serve_followed_log(w, false, clock + kLookIntervalMs, err.get()));
  EXPECT_EQ(w.history_table->rows.size(), 5u);
  EXPECT_EQ(w.status_label->look.text, "heatlog: 5 readings, 41.0 C min / 45.0 C max");

  // Replaced: shown afresh at the next look.
  const std::string spare = dir.file("spare.log");
  write_file(spare, log_lines(1, 2));
  ASSERT_EQ(rename(spare.c_str(), log.c_str()), 0);
  EXPECT_TRUE(serve_followed_log(w, false, clock + 2 * kLookIntervalMs, err.get()));
  EXPECT_EQ(w.history_table->rows.size(), 2u);

  // Followed again, still without inotify: not said a second time.
  ASSERT_NO_FATAL_FAILURE(follow_without_descriptors());
  EXPECT_TRUE(w.follow.looking);
  EXPECT_EQ(err.contents(), said);

  // With inotify back, the next follow listens again.
  const LogSource current = w.follow.shown;
  follow_shown_log(w, log, "graph only (read-only)", current, clock, err.get());
  EXPECT_FALSE(w.follow.looking);
  EXPECT_GE(followed_log_wait(w, clock).fd, 0);
}

TEST_F(FollowingWindow, ALogThatIsNoRegularFileCannotBeRead) {
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  graph_only(w);
  EXPECT_EQ(w.message_label->look.text, kCannotReadLogMessage);
  EXPECT_EQ(w.stats_label->look.text, "readings 0 | log " + log);
  EXPECT_TRUE(w.follow.active);

  // A real log put in its place is shown, under the action's message again.
  const std::string spare = dir.file("spare.log");
  write_file(spare, log_lines(1, 2));
  ASSERT_EQ(rename(spare.c_str(), log.c_str()), 0);
  ASSERT_TRUE(serve_change());
  EXPECT_EQ(w.message_label->look.text, "graph only (read-only)");
  EXPECT_EQ(w.history_table->rows.size(), 2u);

  // And a directory put in its place again cannot be read.
  ASSERT_EQ(unlink(log.c_str()), 0);
  EXPECT_FALSE(serve_change());
  ASSERT_EQ(mkdir(log.c_str(), 0700), 0);
  ASSERT_TRUE(serve_change());
  EXPECT_EQ(w.message_label->look.text, kCannotReadLogMessage);
  EXPECT_TRUE(w.history_table->rows.empty());
}

}  // namespace
