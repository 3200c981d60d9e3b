// What the window's four buttons do, and how a loaded history log becomes
// the statistics line, the graph, the table and the status line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/history_log.h"
#include "app/readings.h"

struct MainWindow;
class Label;

// The plotted window: the last this many readings go to graph and table.
inline constexpr int kPlottedReadings = 120;
// Mock sample counts are clamped to 1..kMaxMockCount, kDefaultMockCount when
// the samples field holds no number.
inline constexpr int kDefaultMockCount = 24;
inline constexpr int kMaxMockCount = 512;
inline constexpr int kSelftestCount = 24;

// Scratch logs in the shared /tmp. They are recreated exclusively on every
// use (never opened through whatever another user may have planted there).
inline constexpr const char* kMockLogPath = "/tmp/heatlog-mock.log";
inline constexpr const char* kSelftestLogPath = "/tmp/heatlog-selftest.log";

// The table's columns, left to right; together 920 pixels wide.
struct TableColumn {
  const char* title;
  int width;
};
inline constexpr TableColumn kTableColumns[] = {
    {"#", 70}, {"TIME", 140}, {"EPOCH", 220}, {"TEMP C", 140}, {"LEVEL", 350},
};

// --- Pure parts (no window, no server) ---

// The mock count from the samples field, read the way strtol reads a base-10
// number: no digits give kDefaultMockCount, otherwise clamped to 1..512.
int parse_sample_count(const std::string& text);

// Index of the first plotted reading of n: max(0, n - 120).
int plotted_start(int n);

// Length of the LEVEL bar: 15 when max is not above min, else
// trunc((temp - min) / (max - min) * 30 + 0.5), kept within 0..30 (a value
// that does not compare, such as NaN, gives 0).
int level_bar_length(double temp, double min, double max);

// The statistics line of a loaded history (cut to 1399 bytes).
std::string stats_text(const LoadedHistory& history);

// The status line: the load summary, or "(no graph yet)" while it is empty.
std::string status_text(const LoadedHistory& history);

// The graph's fixed value range around the whole history: a margin of
// (max - min) * 0.2 + 0.5 when max > min, else 1.0; 0..1 without readings.
struct ValueSpan {
  double min = 0;
  double max = 1;
};
ValueSpan graph_value_span(const std::vector<HistoryReading>& readings);

// The five cells of the table row for readings[index]; min and max are those
// of the whole history. TIME is local "%H:%M", empty when that fails.
std::vector<std::string> table_row(const std::vector<HistoryReading>& readings, int index,
                                   double min, double max);

// Removes a scratch log before it is recreated. Only a regular file is
// removed: a link, a FIFO, a directory or anything else at the path is left
// alone, so the exclusive create that follows fails on it.
void remove_scratch_log(const std::string& path);

// --- Actions on the window ---

// Sets a label's text and clears its selection.
void set_label_text(Label& label, const std::string& text);

// The log an action uses: the log-file field when not empty, else the
// default path, resolved anew.
std::string action_log_path(const MainWindow& w);

// Prints the report for `path`, loads it, shows `message` and rebuilds the
// rest of the window from the loaded history, then repaints.
void show_history(MainWindow& w, const std::string& path, const std::string& message);
void update_stats_label(MainWindow& w);
void rebuild_graph_and_table(MainWindow& w);

// The four buttons. Scratch paths and the output stream are parameters so
// tests can keep away from the shared /tmp names.
void log_and_graph(MainWindow& w);
// "Log + graph" with the sensors of env.sysfs_root and the streams of env.
void log_and_graph(MainWindow& w, const ReadingEnv& env);
void graph_only(MainWindow& w);
void show_example_data(MainWindow& w, const std::string& mock_path = kMockLogPath);
void run_selftest(MainWindow& w, const std::string& selftest_path = kSelftestLogPath,
                  std::FILE* out = stdout);
