#include "app/actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "app/history_report.h"
#include "app/main_window.h"
#include "app/readings.h"

namespace {

constexpr Rgb kSeriesColour{200, 60, 60};
constexpr int kLevelBarMax = 30;
constexpr int kLevelBarFlat = 15;

std::string local_clock_time(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  if (std::strftime(text, sizeof text, "%H:%M", &local) == 0) return {};
  return text;
}

std::string format(const char* pattern, auto... values) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

}  // namespace

// --- Pure parts ---

int parse_sample_count(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  if (end == start) return kDefaultMockCount;
  return static_cast<int>(std::clamp(value, 1L, static_cast<long>(kMaxMockCount)));
}

int plotted_start(int n) { return std::max(0, n - kPlottedReadings); }

int level_bar_length(double temp, double min, double max) {
  if (!(max > min)) return kLevelBarFlat;
  const double length = (temp - min) / (max - min) * kLevelBarMax + 0.5;
  // Infinite or NaN temperatures in a hand-edited log must not reach the
  // integer conversion.
  if (!(length >= 0)) return 0;
  if (length >= kLevelBarMax) return kLevelBarMax;
  return static_cast<int>(length);
}

std::string stats_text(const LoadedHistory& history) {
  char text[1400];
  if (history.readings.empty()) {
    std::snprintf(text, sizeof text, "readings 0 | log %s", history.path.c_str());
  } else {
    const HistoryStats stats = compute_stats(history.readings);
    std::snprintf(text, sizeof text,
                  "readings %d | min %.1f C | max %.1f C | latest %.1f C | log %s", stats.count,
                  stats.min, stats.max, stats.latest, history.path.c_str());
  }
  return text;
}

std::string status_text(const LoadedHistory& history) {
  return history.summary.empty() ? std::string("(no graph yet)") : history.summary;
}

ValueSpan graph_value_span(const std::vector<HistoryReading>& readings) {
  if (readings.empty()) return {0, 1};
  const HistoryStats stats = compute_stats(readings);
  const double margin = stats.max - stats.min > 0 ? (stats.max - stats.min) * 0.2 + 0.5 : 1.0;
  return {stats.min - margin, stats.max + margin};
}

std::vector<std::string> table_row(const std::vector<HistoryReading>& readings, int index,
                                   double min, double max) {
  const HistoryReading& r = readings[static_cast<std::size_t>(index)];
  return {
      format("%d", index + 1),
      local_clock_time(r.time),
      format("%ld", static_cast<long>(r.time)),
      format("%.1f", r.temp_c),
      std::string(static_cast<std::size_t>(level_bar_length(r.temp_c, min, max)), '#'),
  };
}

void remove_scratch_log(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;  // missing is fine
  if (S_ISREG(info.st_mode)) (void)unlink(path.c_str());
}

// --- Actions ---

void set_label_text(Label& label, const std::string& text) {
  label.text = text;
  label.selection_start = -1;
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
        labels.push_back(format("%d", i + 1));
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
    table.clear_columns();
    for (const TableColumn& column : kTableColumns) table.add_column(column.title, column.width);
    for (int i = start; i < n; ++i) table.add_row(table_row(readings, i, stats.min, stats.max));
  }

  if (w.status_label) set_label_text(*w.status_label, status_text(loaded_history()));
}

void show_history(MainWindow& w, const std::string& path, const std::string& message) {
  print_history_report(path);
  load_history(path);
  if (w.message_label) set_label_text(*w.message_label, message);
  update_stats_label(w);
  rebuild_graph_and_table(w);
  redraw_all(w);
}

void log_and_graph(MainWindow& w) { log_and_graph(w, ReadingEnv{}); }

void log_and_graph(MainWindow& w, const ReadingEnv& env) {
  const std::string path = action_log_path(w);
  switch (append_readings(path, false, 1, env)) {
    case AppendOutcome::Appended:
      show_history(w, path, "logged one sample, then graphed (CLI no-action)");
      return;
    case AppendOutcome::NoSensor:
      // Nothing was logged, but the log is shown all the same.
      show_history(w, path, "no temperature sensor found; nothing logged");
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

void graph_only(MainWindow& w) { show_history(w, action_log_path(w), "graph only (read-only)"); }

void show_example_data(MainWindow& w, const std::string& mock_path) {
  const int count = parse_sample_count(w.samples_entry ? w.samples_entry->text : std::string());
  remove_scratch_log(mock_path);
  ReadingEnv env;
  env.open_mode = AppendOpen::CreateExclusive;
  if (append_readings(mock_path, true, count, env) == AppendOutcome::Appended) {
    show_history(w, mock_path, "mock data (synthetic readings, temp log)");
    return;
  }
  if (w.message_label) set_label_text(*w.message_label, "cannot open mock log for append");
  redraw_all(w);
}

void run_selftest(MainWindow& w, const std::string& selftest_path, std::FILE* out) {
  remove_scratch_log(selftest_path);
  ReadingEnv env;
  env.open_mode = AppendOpen::CreateExclusive;
  env.out = out;
  std::string verdict;
  if (append_readings(selftest_path, true, kSelftestCount, env) != AppendOutcome::Appended) {
    remove_scratch_log(selftest_path);
    std::fflush(out);
    verdict = "selftest: FAIL";
  } else {
    print_history_report(selftest_path, out);
    remove_scratch_log(selftest_path);
    std::fputs("selftest: ok (24 mock readings logged and graphed)\n", out);
    std::fflush(out);
    verdict = "selftest: PASS";
  }
  if (w.message_label) set_label_text(*w.message_label, verdict);
  redraw_all(w);
}
