#include "app/actions.h"

#include <vector>

#include "app/followed_log.h"
#include "history/loaded_history.h"
#include "history/log_path.h"
#include "history/terminal_report.h"
#include "app/history_view.h"
#include "app/main_window.h"
#include "history/readings.h"

namespace {

constexpr Rgb kSeriesColour{200, 60, 60};

// A history log shown by an action, then followed.
void show_and_follow(MainWindow& w, const std::string& path, const std::string& message) {
  const LogSource source = show_history(w, path, message);
  follow_shown_log(w, path, message, source);
}

}  // namespace

void connect_button_actions(MainWindow& w) {
  MainWindow* window = &w;
  if (w.log_button) w.log_button->on_click = [window] { log_and_graph(*window); };
  if (w.graph_button) w.graph_button->on_click = [window] { graph_only(*window); };
  if (w.example_button) w.example_button->on_click = [window] { show_example_data(*window); };
  if (w.selftest_button) w.selftest_button->on_click = [window] { run_selftest(*window); };
}

std::string action_log_path(const MainWindow& w) {
  if (w.log_entry && !w.log_entry->text.empty()) return w.log_entry->text;
  return resolve_log_path();
}

void update_stats_label(MainWindow& w) {
  if (w.stats_label) set_label_text(*w.stats_label, stats_text(loaded_history()));
}

void rebuild_graph_and_table(MainWindow& w) {
  const std::vector<HistoryReading>& readings = loaded_history().readings;
  const int n = static_cast<int>(readings.size());
  const int start = plotted_start(n);
  const HistoryStats stats = compute_stats(readings);

  if (w.history_graph) {
    Graph& graph = *w.history_graph;
    graph.clear_series();
    graph.view_start = 0;
    graph.view_count = 0;
    const ValueSpan span = graph_value_span(readings);
    graph.auto_range = false;
    graph.range_min = span.min;
    graph.range_max = span.max;
    std::vector<std::string> labels;
    if (n > 0) {
      std::vector<double> values;
      values.reserve(static_cast<std::size_t>(n - start));
      labels.reserve(static_cast<std::size_t>(n - start));
      for (int i = start; i < n; ++i) {
        values.push_back(readings[static_cast<std::size_t>(i)].temp_c);
        labels.push_back(std::to_string(i + 1));
      }
      graph.add_line_series("temp C", kSeriesColour, std::move(values));
    }
    graph.set_x_labels(std::move(labels));
  }

  if (w.history_table) {
    ListView& table = *w.history_table;
    table.clear_rows();
    table.selected = 0;
    table.top_row = 0;
    set_table_columns(table);
    for (int i = start; i < n; ++i) table.add_row(table_row(readings, i, stats.min, stats.max));
  }

  if (w.status_label) set_label_text(*w.status_label, status_text(loaded_history()));
}

void show_history(MainWindow& w, const std::string& path, const HistoryRead& read,
                  const std::string& message) {
  print_history_report(path, read, stdout, stderr);
  load_history(path, read);
  if (w.message_label) set_label_text(*w.message_label, message);
  update_stats_label(w);
  rebuild_graph_and_table(w);
  redraw_all(w);
}

LogSource show_history(MainWindow& w, const std::string& path, const std::string& message) {
  // Read once: the report and the window show the same contents of the file.
  const HistoryRead read = read_history_file(path);
  show_history(w, path, read,
               read.source.status == LogOpenStatus::NotRegularFile ? kCannotReadLogMessage
                                                                   : message);
  return read.source;
}

void log_and_graph(MainWindow& w) { log_and_graph(w, ReadingEnv{}); }

void log_and_graph(MainWindow& w, const ReadingEnv& env) {
  const std::string path = action_log_path(w);
  switch (append_readings(path, false, 1, env)) {
    case AppendOutcome::Appended:
      show_and_follow(w, path, "logged one sample, then graphed (CLI no-action)");
      return;
    case AppendOutcome::NoSensor:
      // Nothing was logged, but the log is shown all the same.
      show_and_follow(w, path, "no temperature sensor found; nothing logged");
      return;
    case AppendOutcome::CannotWrite:
      if (w.message_label) set_label_text(*w.message_label, "cannot write log file");
      break;
    case AppendOutcome::CannotOpen:
    case AppendOutcome::NotRegularFile:
      if (w.message_label) set_label_text(*w.message_label, "cannot open log file for append");
      break;
  }
  redraw_all(w);
}

void graph_only(MainWindow& w) { show_and_follow(w, action_log_path(w), "graph only (read-only)"); }

void show_example_data(MainWindow& w, const ScratchEnv& env) {
  const int count = parse_sample_count(w.samples_entry ? w.samples_entry->text : std::string());
  ScratchLog log;
  if (write_mock_scratch_log(kMockLogName, count, env, log)) {
    stop_following_log(w);  // scratch data, not a history that grows
    show_history(w, log.path, log.read, "mock data (synthetic readings, temp log)");
    return;
  }
  if (w.message_label) set_label_text(*w.message_label, "cannot open mock log for append");
  redraw_all(w);
}

void run_selftest(MainWindow& w, const ScratchEnv& env) {
  std::string verdict;
  ScratchLog log;
  if (!write_mock_scratch_log(kSelftestLogName, kSelftestCount, env, log)) {
    std::fflush(env.out);
    verdict = "selftest: FAIL";
  } else {
    print_history_report(log.path, log.read, env.out, env.err);
    remove_scratch_log(log);
    std::fprintf(env.out, "selftest: ok (%d mock readings logged and graphed)\n", kSelftestCount);
    std::fflush(env.out);
    verdict = "selftest: PASS";
  }
  if (w.message_label) set_label_text(*w.message_label, verdict);
  redraw_all(w);
}
