// What the window's four buttons do, and how a loaded history log fills the
// statistics line, the graph, the table and the status line.
#pragma once

#include <cstdio>
#include <string>

#include "history/log_file.h"
#include "history/readings.h"
#include "history/scratch_logs.h"

struct MainWindow;

// Gives the four buttons their actions: "Log + graph", "Graph only", "Show
// example data" and "Run selftest", on the real scratch paths.
void connect_button_actions(MainWindow& w);

// The log an action uses: the log-file field when not empty, else the
// default path, resolved anew.
std::string action_log_path(const MainWindow& w);

// The message line when the shown log is no regular file (a FIFO, a device,
// a directory): the terminal report says which.
inline constexpr const char* kCannotReadLogMessage = "cannot read log file";

// Reads the log at `path` once, prints its report, loads what was read,
// shows `message` (or kCannotReadLogMessage for a log that is refused) and
// rebuilds the rest of the window from the loaded history, then repaints.
// Returns what the read found.
LogSource show_history(MainWindow& w, const std::string& path, const std::string& message);
// The same for a log read already (a scratch log as it was written), which
// the report and the window name `path`.
void show_history(MainWindow& w, const std::string& path, const HistoryRead& read,
                  const std::string& message);
void update_stats_label(MainWindow& w);
void rebuild_graph_and_table(MainWindow& w);

// The four buttons. The scratch logs' environment (their directory, clock
// and streams) is a parameter so tests can use a directory of their own.
// "Log + graph" and "Graph only" go on following the log they show; the
// example data stops that.
void log_and_graph(MainWindow& w);
// "Log + graph" with the sensors of env.sysfs_root and the streams of env.
void log_and_graph(MainWindow& w, const ReadingEnv& env);
void graph_only(MainWindow& w);
void show_example_data(MainWindow& w, const ScratchEnv& env = process_scratch_env());
void run_selftest(MainWindow& w, const ScratchEnv& env = process_scratch_env());
