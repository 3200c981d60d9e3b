#include "app/log_refresh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

LogSource opened(ino_t inode, std::uint64_t size, std::int64_t modified_ns = 7) {
  return {LogOpenStatus::Opened, 0, {1, inode, size, modified_ns}};
}
LogSource status_only(LogOpenStatus status) { return {status, 0, {}}; }

TEST(LogChange, TellsAppendsFromRestartsAndDisappearances) {
  struct Case {
    const char* what;
    LogSource shown;
    bool gone;
    LogSource now;
    LogChange expected;
  };
  const LogSource missing = status_only(LogOpenStatus::Missing);
  const LogSource refused = status_only(LogOpenStatus::NotRegularFile);
  const LogSource unreadable = status_only(LogOpenStatus::CannotOpen);
  const Case cases[] = {
      {"nothing changed", opened(5, 100), false, opened(5, 100), LogChange::Unchanged},
      {"lines appended", opened(5, 100), false, opened(5, 160, 9), LogChange::Appended},
      {"truncated", opened(5, 100), false, opened(5, 40, 9), LogChange::Restarted},
      {"truncated to nothing", opened(5, 100), false, opened(5, 0, 9), LogChange::Restarted},
      {"rewritten in place, same size", opened(5, 100), false, opened(5, 100, 9),
       LogChange::Restarted},
      {"renamed over, larger", opened(5, 100), false, opened(6, 300), LogChange::Restarted},
      {"renamed over, same size", opened(5, 100), false, opened(6, 100), LogChange::Restarted},
      {"another device, same inode",
       opened(5, 100),
       false,
       {LogOpenStatus::Opened, 0, {2, 5, 200, 7}},
       LogChange::Restarted},
      {"deleted", opened(5, 100), false, missing, LogChange::Gone},
      {"made unreadable", opened(5, 100), false, unreadable, LogChange::Gone},
      {"still gone", opened(5, 100), true, missing, LogChange::Unchanged},
      // The inode number of a deleted file may come back for the new one.
      {"back after it was gone", opened(5, 100), true, opened(5, 160), LogChange::Restarted},
      {"created where none was", missing, false, opened(6, 20), LogChange::Restarted},
      {"still missing", missing, false, missing, LogChange::Unchanged},
      {"replaced by a FIFO", opened(5, 100), false, refused, LogChange::Restarted},
      {"still a FIFO", refused, false, refused, LogChange::Unchanged},
      {"a FIFO replaced by a log", refused, false, opened(6, 20), LogChange::Restarted},
      {"a FIFO removed", refused, false, missing, LogChange::Unchanged},
  };
  for (const Case& c : cases) {
    FollowState state;
    state.active = true;
    state.shown = c.shown;
    state.gone = c.gone;
    EXPECT_EQ(classify_log_change(state, c.now), c.expected) << c.what;
  }
}

TEST(ReloadTimer, TheFirstChangeShowsAtOnceAndTheRestOfABurstInOneMoreReload) {
  FollowState state;
  EXPECT_FALSE(follow_listening(state));  // nothing followed
  state.active = true;
  EXPECT_TRUE(follow_listening(state));
  EXPECT_EQ(follow_wait_ms(state, 1000), -1);  // no reload pending: sleep for ever

  // After a quiet spell: due at once.
  note_log_event(state, 1000);
  EXPECT_EQ(follow_wait_ms(state, 1000), 0);
  note_log_looked_at(state, 1000);
  EXPECT_TRUE(follow_listening(state));
  EXPECT_EQ(follow_wait_ms(state, 1000), -1);

  // Within the settle time of that look: due when it ends, and the rest of
  // the burst is read then.
  note_log_event(state, 1030);
  EXPECT_FALSE(follow_listening(state));
  EXPECT_EQ(state.reload_due_ms, 1000 + kReloadSettleMs);
  EXPECT_EQ(follow_wait_ms(state, 1030), kReloadSettleMs - 30);
  note_log_event(state, 1000 + kReloadSettleMs - 1);  // does not put it off
  EXPECT_EQ(state.reload_due_ms, 1000 + kReloadSettleMs);
  EXPECT_EQ(follow_wait_ms(state, 1000 + kReloadSettleMs), 0);
  EXPECT_EQ(follow_wait_ms(state, 1000 + 5 * kReloadSettleMs), 0);  // overdue

  // A burst that goes on is looked at once per settle time.
  note_log_looked_at(state, 1000 + kReloadSettleMs);
  note_log_event(state, 1000 + kReloadSettleMs + 1);
  EXPECT_EQ(state.reload_due_ms, 1000 + 2 * kReloadSettleMs);
  note_log_looked_at(state, 1000 + 2 * kReloadSettleMs);

  // Quiet again for the settle time: the next change shows at once.
  note_log_event(state, 1000 + 3 * kReloadSettleMs);
  EXPECT_EQ(follow_wait_ms(state, 1000 + 3 * kReloadSettleMs), 0);
  static_assert(kReloadSettleMs < 1000, "an appended line must show within a second");
}

// Without inotify: a look at once, then one a second from each look, and
// the sleep in between bounded by the next look (and by a pending reload,
// whichever is earlier); the follower's descriptor is never waited on.
TEST(LookTimer, LooksOnceASecondAndSleepsInBetween) {
  FollowState state;
  state.active = true;
  start_looking(state, 5000);
  EXPECT_FALSE(follow_listening(state));
  EXPECT_EQ(follow_wait_ms(state, 5000), 0);
  EXPECT_TRUE(take_look(state, 5000));
  EXPECT_FALSE(take_look(state, 5000));  // one look per second, not per wake-up
  EXPECT_EQ(follow_wait_ms(state, 5000), kLookIntervalMs);
  EXPECT_EQ(follow_wait_ms(state, 5600), kLookIntervalMs - 600);
  EXPECT_FALSE(take_look(state, 5000 + kLookIntervalMs - 1));
  // A look that comes late puts the next one off from then.
  EXPECT_TRUE(take_look(state, 5000 + 3 * kLookIntervalMs));
  EXPECT_EQ(follow_wait_ms(state, 5000 + 3 * kLookIntervalMs), kLookIntervalMs);
  // A change noted after a quiet spell is due at once, before the next look.
  note_log_event(state, 5000 + 3 * kLookIntervalMs);
  EXPECT_EQ(follow_wait_ms(state, 5000 + 3 * kLookIntervalMs), 0);
  note_log_looked_at(state, 5000 + 3 * kLookIntervalMs);
  note_log_event(state, 5000 + 3 * kLookIntervalMs + 10);
  EXPECT_EQ(follow_wait_ms(state, 5000 + 3 * kLookIntervalMs + 10), kReloadSettleMs - 10);
  static_assert(kLookIntervalMs <= 1000, "an appended line must show within about a second");

  FollowState idle;  // nothing followed: no look is due, however long
  start_looking(idle, 0);
  EXPECT_EQ(follow_wait_ms(idle, 0), -1);
}

std::vector<HistoryReading> readings(int first, int last) {
  std::vector<HistoryReading> r;
  for (int i = first; i <= last; ++i) r.push_back({1700000000 + 60 * i, 40.0 + i % 7});
  return r;
}

TEST(ReadingsDropped, FindsHowFarTheLoadedWindowMoved) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<HistoryReading> before, after;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {"appended below the limit", readings(1, 130), readings(1, 135), 0},
      {"appended at the limit", readings(1, 512), readings(6, 517), 5},
      {"nothing new", readings(1, 20), readings(1, 20), 0},
      {"nothing before", {}, readings(1, 3), 0},
      {"every old reading left", readings(1, 512), readings(600, 1111), std::nullopt},
      {"rewritten", readings(1, 20), readings(2, 21), 1},  // a plain shift is read as one
      {"other content", {{1, 40.0}, {2, 41.0}}, {{1, 40.0}, {2, 42.0}}, std::nullopt},
      {"fewer readings than before", readings(1, 20), readings(1, 10), std::nullopt},
      // Equal lines align at the first place that fits all of them.
      {"repeated readings", {{1, 40.0}, {1, 40.0}}, {{1, 40.0}, {1, 40.0}, {1, 40.0}}, 0},
      {"a NaN equals itself", {{1, nan}, {2, 41.0}}, {{1, nan}, {2, 41.0}, {3, 42.0}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(readings_dropped(c.before, c.after), c.expected) << c.what;
}

TEST(KeptGraphView, StaysOnTheNewestOrOnTheSameReadings) {
  struct Case {
    const char* what;
    GraphView view;
    int old_points, new_points, shift;
    GraphView expected;
  };
  const Case cases[] = {
      {"every point", {0, 0}, 20, 25, 0, {0, 0}},
      {"every point after a reset key", {0, 20}, 20, 25, 0, {0, 0}},
      {"zoomed beyond fewer than five points", {0, 5}, 3, 6, 0, {0, 0}},
      {"newest, growing", {4, 16}, 20, 25, 0, {9, 16}},
      {"newest, full plot moving", {24, 96}, 120, 120, 5, {24, 96}},
      {"newest after a drag with fractions", {12.5, 7.5}, 20, 21, 0, {13.5, 7.5}},
      {"middle, growing: the same readings", {3, 10}, 20, 25, 0, {3, 10}},
      {"middle, full plot moving", {12, 96}, 120, 120, 5, {7, 96}},
      {"oldest readings left the plot", {2, 50}, 120, 120, 5, {0, 50}},
      {"no points before", {0, 0}, 0, 10, 0, {0, 0}},
      {"no points now", {3, 10}, 20, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    const GraphView kept = kept_graph_view(c.view, c.old_points, c.new_points, c.shift);
    EXPECT_DOUBLE_EQ(kept.start, c.expected.start) << c.what;
    EXPECT_DOUBLE_EQ(kept.count, c.expected.count) << c.what;
  }
}

TEST(KeptTableView, TheSelectionStaysOnItsReadingAndInSight) {
  struct Case {
    const char* what;
    TableView view;
    int old_rows, new_rows, shift;
    TableView expected;
  };
  constexpr int kVisible = 9;
  const Case cases[] = {
      {"fresh table, growing", {0, 0}, 20, 25, 0, {0, 0}},
      {"fresh table, full and moving: the oldest row", {0, 0}, 120, 120, 5, {0, 0}},
      {"selection moves with its reading", {30, 25}, 120, 120, 5, {25, 20}},
      {"selection left the table", {3, 0}, 120, 120, 5, {0, 0}},
      {"scrolled to the end stays there", {117, 111}, 120, 120, 5, {112, 111}},
      {"end of a growing table", {19, 11}, 20, 25, 0, {19, 16}},
      {"the end yields to the selection", {12, 11}, 20, 25, 0, {12, 12}},
      {"all rows fit: not scrolled", {2, 0}, 5, 8, 0, {2, 0}},
      {"empty before", {0, 0}, 0, 10, 0, {0, 0}},
      {"empty now", {4, 1}, 20, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    const TableView kept = kept_table_view(c.view, c.old_rows, c.new_rows, c.shift, kVisible);
    EXPECT_EQ(kept.selected, c.expected.selected) << c.what;
    EXPECT_EQ(kept.top_row, c.expected.top_row) << c.what;
  }
}

}  // namespace
