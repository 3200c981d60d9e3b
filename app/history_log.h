// The history log: a plain-text file of "<unix seconds> <degrees C>" lines,
// appended to and never rewritten. Finding it, parsing its lines and loading
// it into the process-wide LoadedHistory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One line of the log.
struct HistoryReading {
  std::int64_t time;  // Unix time of the reading, in seconds
  double temp_c;      // degrees Celsius
};

// Summary of a sequence of readings; all zero for an empty sequence.
struct HistoryStats {
  int count;
  double min, max, latest;  // latest: the last reading in file order
};

HistoryStats compute_stats(const std::vector<HistoryReading>& readings);

// The copy of a log that the window shows. Owned by the main thread; starts
// empty and is replaced as a whole by every load_history.
struct LoadedHistory {
  std::vector<HistoryReading> readings;  // file order, at most kHistoryReadLimit
  std::string path;                      // set even when the open failed
  std::string summary;                   // one line describing the load
};

// The one process-wide instance (main thread only).
LoadedHistory& loaded_history();

// Readers keep the first this many valid lines and do not read further.
inline constexpr std::size_t kHistoryReadLimit = 512;
// The plotted window: the graph, the table and the terminal report show the
// last this many readings of a log.
inline constexpr int kPlottedReadings = 120;
// Lines are read with a buffer of this size: a longer line arrives in pieces
// of at most kHistoryLineBuffer - 1 bytes, each parsed as a line of its own.
inline constexpr int kHistoryLineBuffer = 128;

// The default log path: $HEATLOG_LOG when set and not empty, otherwise
// $HOME/.cache/toolshed/heatlog.log (HOME falls back to /tmp when unset).
// Cut to 1023 bytes. Resolved afresh at every call.
std::string resolve_log_path();

// Accepts exactly the lines on which sscanf(line, "%ld %lf", ...) converts
// both numbers (leading whitespace, strtod forms including inf, nan and hex,
// anything after the second number ignored). An out-of-range time saturates
// like strtol; an out-of-range temperature becomes what strtod gives.
bool parse_history_line(const char* line, HistoryReading& out);

// Reads `file` to its end in kHistoryLineBuffer pieces and returns the pieces
// that parse, stopping before the next piece once `limit` readings are held.
std::vector<HistoryReading> read_history(std::FILE* file, std::size_t limit = kHistoryReadLimit);

// Replaces loaded_history() with the log at `path`; the outcome is in summary.
void load_history(const std::string& path);
