#include "app/followed_log.h"

#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "app/history_view.h"
#include "app/loaded_history.h"
#include "app/log_follower.h"
#include "app/log_refresh.h"
#include "app/main_window.h"
#include "app/pending_log.h"
#include "app/shown_history.h"
#include "app/window_building.h"
#include "app/window_painting.h"

namespace {

// Puts the graph's zoom and pan and the table's selection and scroll back on
// the readings they were on before the log grew from `before`; the widgets
// hold the reloaded log, their views as the refill left them.
void keep_view(MainWindow& w, const std::vector<HistoryReading>& before, GraphView graph_view,
               int old_points, TableView table_view, int old_rows) {
  const std::vector<HistoryReading>& after = loaded_history().readings;
  const std::optional<int> dropped = readings_dropped(before, after);
  if (!dropped) return;  // not a plain append after all: shown afresh
  // Old plotted point p is new point p - shift (the table's rows likewise).
  const int shift = plotted_start(static_cast<int>(after.size())) + *dropped -
                    plotted_start(static_cast<int>(before.size()));
  if (w.history_graph) {
    Graph& graph = *w.history_graph;
    const GraphView kept = kept_graph_view(graph_view, old_points, graph.point_count(), shift);
    // A drag under way goes on from where the view now is.
    if (graph.dragging) graph.drag_start += kept.start - graph_view.start;
    graph.plotted.view_start = kept.start;
    graph.plotted.view_count = kept.count;
  }
  if (w.history_table) {
    ListView& table = *w.history_table;
    const int new_rows = static_cast<int>(table.rows.size());
    const TableView kept =
        kept_table_view(table_view, old_rows, new_rows, shift, table.visible_rows());
    table.selected = kept.selected;
    table.look.top_row = kept.top_row;
  }
}

// Loads the followed log again and refills the window from it, without the
// terminal report; an append keeps the view. The message line keeps the
// last action's message, unless the file at the path cannot be read as a
// log (or can again).
void reload_followed_log(MainWindow& w, LogChange change, const HistoryRead& read) {
  FollowState& follow = w.follow;
  const std::vector<HistoryReading> before = loaded_history().readings;
  const LogOpenStatus before_status = follow.shown.status;
  GraphView graph_view;
  int old_points = 0;
  if (w.history_graph) {
    graph_view = {w.history_graph->plotted.view_start, w.history_graph->plotted.view_count};
    old_points = w.history_graph->point_count();
  }
  TableView table_view;
  int old_rows = 0;
  if (w.history_table) {
    table_view = {w.history_table->selected, w.history_table->look.top_row};
    old_rows = static_cast<int>(w.history_table->rows.size());
  }

  follow.shown = load_history(follow.path, read);
  follow.gone = false;
  if (w.message_label) {
    if (follow.shown.status == LogOpenStatus::NotRegularFile) {
      set_label_text(*w.message_label, kCannotReadLogMessage);
    } else if (before_status == LogOpenStatus::NotRegularFile) {
      set_label_text(*w.message_label, follow.message);
    }
  }
  update_stats_label(w);
  rebuild_graph_and_table(w);
  if (change == LogChange::Appended) {
    keep_view(w, before, graph_view, old_points, table_view, old_rows);
  }
  request_repaint(w);
}

// Does what the change asks; true when the window was reloaded.
bool act_on_change(MainWindow& w, LogChange change, const HistoryRead& read) {
  switch (change) {
    case LogChange::Unchanged:
      return false;
    case LogChange::Gone:
      w.follow.gone = true;  // the last view stays
      return false;
    case LogChange::Appended:
    case LogChange::Restarted:
      reload_followed_log(w, change, read);
      return true;
  }
  return false;
}

// Follows the log by looking at it from now on, saying so the first time
// in the run of this window.
void follow_by_looking(MainWindow& w, std::int64_t now_ms, std::FILE* err) {
  FollowState& follow = w.follow;
  const int error = w.log_follower.error;
  unfollow_log(w.log_follower);
  follow.reload_pending = false;  // the first look comes at once
  start_looking(follow, now_ms);
  if (w.follow_looking_said) return;
  w.follow_looking_said = true;
  std::fprintf(err,
               "heatlog: cannot watch %s for changes (%s); looking at it once a second instead\n",
               follow.path.c_str(), std::strerror(error));
  std::fflush(err);
}

}  // namespace

std::int64_t monotonic_ms() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

void follow_shown_log(MainWindow& w, const std::string& path, const std::string& message,
                      const LogSource& source, std::int64_t now_ms, std::FILE* err) {
  FollowState& follow = w.follow;
  follow = FollowState{};
  follow.active = true;
  follow.path = path;
  follow.message = message;
  follow.shown = source;
  if (!follow_log(w.log_follower, path)) {
    // The first look, at once, catches a change made since the load.
    follow_by_looking(w, now_ms, err);
    return;
  }
  // The log is looked at again at once (by the log reader, as every look
  // is): a change made since it was read then shows.
  follow.catch_up_due = true;
}

void stop_following_log(MainWindow& w) {
  unfollow_log(w.log_follower);
  w.follow = FollowState{};
}

FollowWait followed_log_wait(const MainWindow& w, std::int64_t now_ms) {
  FollowWait wait;
  if (follow_listening(w.follow)) wait.fd = w.log_follower.fd;
  // While the log reader is out, a due look or reload waits for its answer
  // (the event loop waits on that), rather than waking the loop at once.
  wait.timeout_ms = log_job_running(w.pending_log.job) ? -1 : follow_wait_ms(w.follow, now_ms);
  return wait;
}

bool serve_followed_log(MainWindow& w, bool readable, std::int64_t now_ms, std::FILE* err) {
  FollowState& follow = w.follow;
  if (!follow.active) return false;
  if (!follow.looking) {
    if (readable && take_log_events(w.log_follower)) note_log_event(follow, now_ms);
    if (w.log_follower.fd < 0) follow_by_looking(w, now_ms, err);  // it gave up
  }
  // A look waits while the log reader is out with another job.
  if (log_job_running(w.pending_log.job)) return false;
  const bool reload_due = follow.reload_pending && now_ms >= follow.reload_due_ms;
  const bool catch_up = std::exchange(follow.catch_up_due, false);
  if (!reload_due && !catch_up && !take_look(follow, now_ms)) return false;
  if (reload_due) {
    note_log_looked_at(follow, now_ms);
    // The events that came while the reload was pending, read in one go;
    // this also renews the watches before the file is looked at, so nothing
    // after this is missed.
    (void)take_log_events(w.log_follower);
  }
  bool changed = false;
  check_followed_log_soon(w, changed, err);
  return changed;
}

bool act_on_followed_read(MainWindow& w, const HistoryRead& read) {
  if (!w.follow.active) return false;
  return act_on_change(w, classify_log_change(w.follow, read.source), read);
}
