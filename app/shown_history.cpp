/*
 * Carries one reading of a log into the window. show_history prints the report, stores the
 * readings in loaded_history(), and then refreshes the labels, graph and table from that shared
 * state before asking for a repaint. The readings last built from are remembered in the window, so
 * showing equal ones again resets the views without rebuilding series and rows.
 */
#include "app/shown_history.h"

#include <vector>

#include "app/history_view.h"
#include "app/loaded_history.h"
#include "app/log_refresh.h"
#include "app/terminal_report.h"
#include "app/window_building.h"
#include "app/window_painting.h"

namespace {

constexpr Rgb kSeriesColour{200, 60, 60};

}  // namespace

void update_stats_label(MainWindow& w) {
  if (w.stats_label) set_label_text(*w.stats_label, stats_text(loaded_history()));
}

void rebuild_graph_and_table(MainWindow& w) {
  const std::vector<HistoryReading>& readings = loaded_history().readings;
  const int n = static_cast<int>(readings.size());
  const int start = plotted_start(n);
  // What is built from the readings alone is the same as last time.
  const bool same = w.built_from && same_readings(*w.built_from, readings);

  if (w.history_graph) {
    Graph& graph = *w.history_graph;
    // The view, range and selection are reset even for unchanged readings, so showing a log again
    // undoes any scrolling.
    graph.plotted.view_start = 0;
    graph.plotted.view_count = 0;
    const ValueSpan span = graph_value_span(readings);
    graph.plotted.auto_range = false;
    graph.plotted.range_min = span.min;
    graph.plotted.range_max = span.max;
  }
  if (w.history_table) {
    ListView& table = *w.history_table;
    table.selected = 0;
    table.look.top_row = 0;
  }
  // Set before the early return because its text comes from the whole loaded history, not from the
  // readings alone.
  if (w.status_label) set_label_text(*w.status_label, status_text(loaded_history()));
  if (same) return;
  w.built_from = readings;
  const HistoryStats stats = compute_stats(readings);

  if (w.history_graph) {
    Graph& graph = *w.history_graph;
    graph.clear_series();
    std::vector<std::string> labels;
    // With no readings the graph is left without a series and with empty labels.
    if (n > 0) {
      std::vector<double> values;
      values.reserve(static_cast<std::size_t>(n - start));
      labels.reserve(static_cast<std::size_t>(n - start));
      for (int i = start; i < n; ++i) {
        values.push_back(readings[static_cast<std::size_t>(i)].temp_c);
        // Labels count from 1 over all the readings, not from the first plotted one: with start 3
        // the first label is "4".
        labels.push_back(std::to_string(i + 1));
      }
      graph.add_line_series("temp C", kSeriesColour, std::move(values));
    }
    graph.set_x_labels(std::move(labels));
  }

  if (w.history_table) {
    ListView& table = *w.history_table;
    table.clear_rows();
    set_table_columns(table);
    // Rows cover the same stretch as the graph, but min and max come from all the readings.
    for (int i = start; i < n; ++i) table.add_row(table_row(readings, i, stats.min, stats.max));
  }
}

void show_history(MainWindow& w, const std::string& path, const HistoryRead& read,
                  const std::string& message) {
  print_history_report(path, read, stdout, stderr);
  // Must come before the updates below, which read loaded_history() rather than `read`.
  load_history(path, read);
  if (w.message_label) set_label_text(*w.message_label, message);
  update_stats_label(w);
  rebuild_graph_and_table(w);
  request_repaint(w);
}

LogSource show_history(MainWindow& w, const std::string& path, const std::string& message) {
  // Read once: the report and the window show the same contents of the file.
  const HistoryRead read = read_history_file(path);
  show_history(
      w, path, read,
      read.source.status == LogOpenStatus::NotRegularFile ? kCannotReadLogMessage : message);
  return read.source;
}
