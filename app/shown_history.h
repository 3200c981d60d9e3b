// How a history log fills the window: the report printed, the log loaded
// into loaded_history(), and the message, statistics and status lines, the
// graph and the table rebuilt from it, and the repaint asked for.
#pragma once

#include <string>

#include "app/main_window.h"
#include "history/log_file.h"
#include "history/log_reader.h"

// The message line when the shown log is no regular file (a FIFO, a device,
// a directory): the terminal report says which.
inline constexpr const char* kCannotReadLogMessage = "cannot read log file";

// Reads the log at `path` once, prints its report, loads what was read,
// shows `message` (or kCannotReadLogMessage for a log that is refused) and
// rebuilds the rest of the window from the loaded history, and asks for the
// repaint.
// Returns what the read found.
LogSource show_history(MainWindow& w, const std::string& path, const std::string& message);
// The same for a log read already (a scratch log as it was written), which
// the report and the window name `path`.
void show_history(MainWindow& w, const std::string& path, const HistoryRead& read,
                  const std::string& message);
void update_stats_label(MainWindow& w);
void rebuild_graph_and_table(MainWindow& w);
