// What a change of the history log the window follows does to the window,
// worked out without the window or the file system: whether the file grew,
// was cut or replaced, or went away; when the reload that a burst of changes
// asks for falls due; and where the graph's zoom and pan and the table's
// selection and scroll go when the reloaded readings arrive.
//
// The window follows a log while it shows one ("Log + graph", "Graph only";
// never the example data). Its view of the log is kept like this:
//   - lines appended to the file: the log is reloaded, and the view stays on
//     the readings the user was looking at (below);
//   - the file cut shorter, rewritten in place, or replaced (renamed over,
//     rotated: another inode): reloaded as if shown afresh, the view reset;
//   - the file gone (deleted, renamed away): the last view stays as it is,
//     and a file that appears at the path later is shown afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/loaded_history.h"
#include "history/log_file.h"

// The first change after a quiet spell is shown at once. For this long after
// each look at the file, later changes wait: a burst of them (a writer
// appending many lines, forty recorders at the same minute) is read in one
// more reload at the end of that time, whatever its length, so the file is
// looked at no more than about ten times a second.
inline constexpr std::int64_t kReloadSettleMs = 100;

// Without inotify the followed file is looked at (its identity and size,
// nothing read) this often instead.
inline constexpr std::int64_t kLookIntervalMs = 1000;

// The window's side of following: which log, what its last load found,
// whether a reload is waiting for its burst to settle, and, without
// inotify, when the file is looked at next.
struct FollowState {
  bool active = false;  // a history log is shown and followed
  std::string path;
  std::string message;  // the message of the action that showed the log
  LogSource shown;      // what the last load of the log found
  bool gone = false;    // the shown file went away after it was loaded
  bool reload_pending = false;
  std::int64_t reload_due_ms = 0;  // on the monotonic clock, while pending
  std::int64_t quiet_from_ms = 0;  // changes before this wait for it
  bool looking = false;            // no inotify: the file is looked at every kLookIntervalMs
  std::int64_t next_look_ms = 0;   // on the monotonic clock, while looking
  // A look due at once that starts no settle time: the first after the
  // watches started, for a change made since the log was read.
  bool catch_up_due = false;
};

// Follows by looking from now on: the first look falls due at once.
void start_looking(FollowState& state, std::int64_t now_ms);

// True when a look falls due at `now_ms`; then the next one is set a
// kLookIntervalMs later (from now, so a late look puts off the next rather
// than leaving a burst of them).
bool take_look(FollowState& state, std::int64_t now_ms);

// How the file at the followed path differs from what was loaded.
enum class LogChange {
  Unchanged,  // nothing to do (no repaint either)
  Appended,   // the same file, longer: reload and keep the view
  Restarted,  // cut, rewritten, replaced, refused or newly there: reload afresh
  Gone,       // the loaded file is no longer there: keep the last view
};

// Compares `now` (the path opened again) with the state's `shown` and
// `gone`. The same device and inode: a larger size is an append, a smaller
// one a truncation, an equal size with another modification time a rewrite
// in place. A file that went away and came back is always a restart, even
// when it got the old inode number.
LogChange classify_log_change(const FollowState& state, const LogSource& now);

// Records that the followed file may have changed at `now_ms`. The reload
// falls due at once after a quiet spell, else when the settle time of the
// last look ends; changes while one is pending are read with it and do not
// put it off.
void note_log_event(FollowState& state, std::int64_t now_ms);

// Records that the file was looked at (and reloaded if it changed) at
// `now_ms`, when a pending reload fell due: the settle time starts.
void note_log_looked_at(FollowState& state, std::int64_t now_ms);

// True while the event loop should read the follower's descriptor: a log is
// followed with inotify and no reload is pending (a pending reload reads all
// events that arrived meanwhile in one go when it falls due).
bool follow_listening(const FollowState& state);

// How long the event loop may sleep for the follower: -1 (for ever) when
// neither a reload nor a look is due, otherwise the milliseconds until the
// earlier of the two, 0 when it is due (a catch-up look is always due).
int follow_wait_ms(const FollowState& state, std::int64_t now_ms);

// The very same readings: the same times and temperature bits (a NaN read
// from a hand-edited log is the same as itself). A reload that gives them
// leaves what was built from them as it is.
bool same_readings(const std::vector<HistoryReading>& a, const std::vector<HistoryReading>& b);

// How many readings of `before` left the front of the loaded window when the
// log grew into `after`: before[i] is after[i - dropped]. The smallest count
// for which every remaining reading of `before` starts `after`, in order;
// nullopt when none of them does (the file was not merely appended to).
std::optional<int> readings_dropped(const std::vector<HistoryReading>& before,
                                    const std::vector<HistoryReading>& after);

// The graph's view window, as the widget keeps it: the first index in view
// and the number in view (0 or less: every point).
struct GraphView {
  double start = 0;
  double count = 0;
};

// The view after a reload that moved every plotted point `shift` indices to
// the left (old point p is new point p - shift), with `old_points` plotted
// before and `new_points` now:
//   - a view of every point keeps showing every point;
//   - a zoomed view that reached the newest point keeps its width and shows
//     the newest points;
//   - any other zoomed view keeps its width on the same readings, moving
//     with them; readings that left the plot leave the view at its oldest
//     end.
GraphView kept_graph_view(GraphView view, int old_points, int new_points, int shift);

// The table's selected row and its first shown row.
struct TableView {
  int selected = 0;
  int top_row = 0;
};

// The table after the same reload, `old_rows` rows before and `new_rows`
// now, `visible_rows` fitting in the table:
//   - the selection stays on the same reading while it is in the table; a
//     reading that left the table gives the selection to the first row, as
//     a fresh table has it;
//   - a table scrolled to its last row stays at its last row; otherwise the
//     same reading stays the first shown while it is in the table;
//   - then the scroll moves as little as needed to show the selection.
TableView kept_table_view(TableView view, int old_rows, int new_rows, int shift, int visible_rows);
