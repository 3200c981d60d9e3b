// The copy of a history log that the window shows, and what is said of it:
// its statistics and the one-line summary of the load.
#pragma once

#include <string>
#include <vector>

#include "history/log_file.h"
#include "history/log_line.h"
#include "history/log_reader.h"

// Summary of a sequence of readings; all zero for an empty sequence.
struct HistoryStats {
  int count;
  double min, max, latest;  // latest: the last reading in file order
};

HistoryStats compute_stats(const std::vector<HistoryReading>& readings);

// What is said of a log read from `path` (the window's status line, the
// first line of the terminal report). Of one that shows no reading:
//   "heatlog: no history yet (<path> does not exist)"       missing
//   "heatlog: no history (<path> is not a regular file)"    a FIFO, a device, a directory
//   "heatlog: no history (cannot open <path>: <reason>)"    any other failure to open it
//   "heatlog: no history yet (<path> is empty)"             no valid line
//   "heatlog: no history in the newest <size> of <path> (older lines not read)"
//                                                           none within the read's budget
// Of one that does, readings_text, followed by " (only the newest <size> of
// the log read)" when older lines were left unread. <size> is "N MiB",
// "N KiB" or "N bytes". No line feed and never cut: the terminal report
// prints them whole, the window's summary keeps what its buffers hold.
std::string history_summary(const std::string& path, const HistoryRead& read);
// "heatlog: <count> readings, <min> C min / <max> C max".
std::string readings_text(const HistoryStats& stats);

// The copy of a log that the window shows. Owned by the main thread; starts
// empty and is replaced as a whole by every load_history.
struct LoadedHistory {
  std::vector<HistoryReading> readings;  // file order, at most kHistoryReadLimit
  std::string path;                      // set even when the open failed
  std::string summary;                   // one line describing the load
};

// The one process-wide instance (main thread only).
LoadedHistory& loaded_history();

// The plotted window: the graph, the table and the terminal report show the
// last this many readings of a log.
inline constexpr int kPlottedReadings = 120;

// Index of the first plotted reading of n: max(0, n - kPlottedReadings).
constexpr int plotted_start(int n) { return n > kPlottedReadings ? n - kPlottedReadings : 0; }

// Replaces loaded_history() with the newest readings of the log at `path`;
// the summary describes the outcome. Anything but a regular file is refused
// like a file that cannot be opened (the terminal report names the refusal).
// The result says how the open went and which file, of what size, was read.
LogSource load_history(const std::string& path);
// The same with a log read already (a scratch log read back through the
// descriptor that wrote it); `path` is the name the summary gives it.
LogSource load_history(const std::string& path, HistoryRead read);
