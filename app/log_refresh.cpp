/*
 * Decides when a followed log is looked at again, what its new state means, and where the graph
 * and table views land once the readings are replaced. The caller passes the clock in, and
 * FollowState carries the deadlines from call to call. An event sets a reload deadline, a look
 * clears it and opens a quiet period, and follow_wait_ms folds whatever is due into one timeout.
 * The functions on readings and views touch no state.
 */
#include "app/log_refresh.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

namespace {

// A view that ends this close to the last point ends at it (zoom, pan and
// drag clamp the start to exactly points - count, but in doubles).
constexpr double kEndTolerance = 1e-9;

// The same reading: the same time and the very same temperature bits (so a
// NaN read from a hand-edited log equals itself).
bool same_reading(const HistoryReading& a, const HistoryReading& b) {
  return a.time == b.time &&
         std::bit_cast<std::uint64_t>(a.temp_c) == std::bit_cast<std::uint64_t>(b.temp_c);
}

// An inode number is unique only within its device, so both must match.
bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

LogChange classify_log_change(const FollowState& state, const LogSource& now) {
  const LogSource& shown = state.shown;
  const bool was_shown = shown.status == LogOpenStatus::Opened && !state.gone;
  switch (now.status) {
    case LogOpenStatus::Opened:
      // A file that comes back after being gone restarts even when it is the same inode.
      if (!was_shown || !same_file(shown.file, now.file)) return LogChange::Restarted;
      if (now.file.size > shown.file.size) return LogChange::Appended;
      if (now.file.size < shown.file.size) return LogChange::Restarted;
      // With the size equal, a new modification time is the only sign of a rewrite in place.
      return now.file.modified_ns == shown.file.modified_ns ? LogChange::Unchanged
                                                            : LogChange::Restarted;
    case LogOpenStatus::NotRegularFile:
      // Shown afresh, so the window says it cannot read it.
      return shown.status == LogOpenStatus::NotRegularFile ? LogChange::Unchanged
                                                           : LogChange::Restarted;
    case LogOpenStatus::Missing:
    case LogOpenStatus::CannotOpen:
      // A log that was missing or refused stays shown as such.
      return was_shown ? LogChange::Gone : LogChange::Unchanged;
  }
  return LogChange::Unchanged;
}

void note_log_event(FollowState& state, std::int64_t now_ms) {
  // The first event fixes the deadline; later ones must not push it back, or a log written to
  // steadily would never be reloaded.
  if (state.reload_pending) return;
  state.reload_pending = true;
  // With quiet_from_ms at 5000, an event at 4800 is due at 5000 and one at 5300 at once.
  state.reload_due_ms = std::max(now_ms, state.quiet_from_ms);
}

void note_log_looked_at(FollowState& state, std::int64_t now_ms) {
  state.reload_pending = false;
  state.quiet_from_ms = now_ms + kReloadSettleMs;
}

void start_looking(FollowState& state, std::int64_t now_ms) {
  state.looking = true;
  state.next_look_ms = now_ms;
}

bool take_look(FollowState& state, std::int64_t now_ms) {
  if (!state.looking || now_ms < state.next_look_ms) return false;
  // Counted from now, not from the missed deadline, so a late call is not followed by a burst of
  // looks.
  state.next_look_ms = now_ms + kLookIntervalMs;
  return true;
}

bool follow_listening(const FollowState& state) {
  return state.active && !state.looking && !state.reload_pending;
}

int follow_wait_ms(const FollowState& state, std::int64_t now_ms) {
  std::int64_t due = INT64_MAX;
  if (state.reload_pending) due = state.reload_due_ms;
  if (state.active && state.looking) due = std::min(due, state.next_look_ms);
  if (state.active && state.catch_up_due) due = std::min(due, now_ms);
  // No deadline at all gives -1, which differs from 0, something already due.
  if (due == INT64_MAX) return -1;
  // Clamped while still 64 bits wide: an overdue deadline becomes 0 and a distant one cannot
  // overflow the int.
  return static_cast<int>(std::clamp<std::int64_t>(due - now_ms, 0, INT_MAX));
}

bool same_readings(const std::vector<HistoryReading>& a, const std::vector<HistoryReading>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_reading);
}

// Finds the fewest readings to drop from the front of before so that the rest begins after. For 1
// 2 3 4 and then 3 4 5 the answer is 2. At least one reading has to overlap, else the result is
// nullopt.
std::optional<int> readings_dropped(const std::vector<HistoryReading>& before,
                                    const std::vector<HistoryReading>& after) {
  if (before.empty()) return 0;
  for (std::size_t dropped = 0; dropped < before.size(); ++dropped) {
    const std::size_t kept = before.size() - dropped;
    if (kept > after.size()) continue;
    if (std::equal(before.begin() + static_cast<std::ptrdiff_t>(dropped), before.end(),
                   after.begin(), same_reading)) {
      return static_cast<int>(dropped);
    }
  }
  return std::nullopt;
}

GraphView kept_graph_view(GraphView view, int old_points, int new_points, int shift) {
  if (old_points <= 0 || new_points <= 0) return {};
  const double old_visible =
      view.count <= 0 ? old_points : std::min<double>(old_points, view.count);
  if (old_visible >= old_points) return {};  // every point, and so it stays

  const double visible = std::min<double>(new_points, view.count);
  const double last_start = std::max(new_points - visible, 0.0);
  // A view at the end stays at the end: 20 of 100 points from 80 move to 85 when there are 105.
  // One starting at 30 with a shift of 10 moves to 20 and keeps showing the same points.
  const bool showed_newest = view.start + old_visible >= old_points - kEndTolerance;
  const double start = showed_newest ? last_start : view.start - shift;
  return {std::clamp(start, 0.0, last_start), view.count};
}

TableView kept_table_view(TableView view, int old_rows, int new_rows, int shift, int visible_rows) {
  if (old_rows <= 0 || new_rows <= 0) return {};
  TableView kept;
  kept.selected = view.selected - shift;
  // The selection follows its reading; once that has left the table, row 0 is selected.
  if (kept.selected < 0 || kept.selected >= new_rows) kept.selected = 0;

  const int last_top = std::max(new_rows - visible_rows, 0);
  // A table that fitted whole does not count as scrolled to its end, so it keeps its top when rows
  // are added.
  const bool showed_last = old_rows > visible_rows && view.top_row + visible_rows >= old_rows;
  kept.top_row = std::clamp(showed_last ? last_top : view.top_row - shift, 0, last_top);
  // The selected row wins over the scroll position, which moves just far enough to show it: with
  // last_top 110 and selection 100, the top becomes 100.
  if (visible_rows > 0) {
    if (kept.selected < kept.top_row) kept.top_row = kept.selected;
    if (kept.selected >= kept.top_row + visible_rows) {
      kept.top_row = kept.selected - visible_rows + 1;
    }
  }
  return kept;
}
