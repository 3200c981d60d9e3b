// The history log: a plain-text file of "<unix seconds> <degrees C>" lines,
// appended to and never rewritten. Finding it, parsing its lines and loading
// it into the process-wide LoadedHistory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/history_file.h"

// One line of the log.
struct HistoryReading {
  std::int64_t time;  // Unix time of the reading, in seconds
  double temp_c;      // degrees Celsius
};

// A reading's time as local clock time, "%H:%M" (the report's oldest and
// newest, the table's TIME column); empty when it has no local representation.
std::string local_clock_time(std::int64_t time);

// Summary of a sequence of readings; all zero for an empty sequence.
struct HistoryStats {
  int count;
  double min, max, latest;  // latest: the last reading in file order
};

HistoryStats compute_stats(const std::vector<HistoryReading>& readings);

// What is said of a log that shows no reading: "heatlog: no history yet
// (<path> does not exist)" when it could not be opened (`status` is not
// Opened), "heatlog: no history yet (<path> is empty)" when it holds no valid
// line. And of one that does: "heatlog: <count> readings, <min> C min /
// <max> C max". No line feed and never cut: the terminal report prints them
// whole, the window's summary keeps what its buffers hold.
std::string no_history_text(const std::string& path, LogOpenStatus status);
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

// Readers keep the newest this many valid lines, in file order.
inline constexpr std::size_t kHistoryReadLimit = 512;
// The plotted window: the graph, the table and the terminal report show the
// last this many readings of a log.
inline constexpr int kPlottedReadings = 120;
// Lines are read with a buffer of this size: a longer line arrives in pieces
// of at most kHistoryLineBuffer - 1 bytes, each parsed as a line of its own.
inline constexpr int kHistoryLineBuffer = 128;

// The default log path: $HEATLOG_LOG when set and not empty, otherwise
// $HOME/.cache/toolshed/heatlog.log (HOME falls back to /tmp when unset).
// Never cut: a path longer than kMaxLogPathBytes is returned whole and then
// refused by whatever tries to open it. Resolved afresh at every call.
std::string resolve_log_path();

// One line of the log, "%ld %.1f\n": what every writer appends.
std::string history_line(std::int64_t time, double temp_c);

// Accepts exactly the lines on which sscanf(line, "%ld %lf", ...) converts
// both numbers (leading whitespace, strtod forms including inf, nan and hex,
// anything after the second number ignored). An out-of-range time saturates
// like strtol; an out-of-range temperature becomes what strtod gives.
bool parse_history_line(const char* line, HistoryReading& out);

// The newest `limit` readings of the log open on `fd`, in file order, taken
// from its first `size` bytes. The result is exactly what reading those bytes
// forward with a kHistoryLineBuffer line buffer and keeping the last `limit`
// pieces that parse would give; but the file is read backwards from `size`
// in blocks (the first of `first_block` bytes, each next one twice as large
// up to 1 MiB) until `limit` readings are held or its start is reached, so
// the cost follows the length of the newest lines and not of the log. A read
// error ends the search with what was found.
std::vector<HistoryReading> read_newest_readings(int fd, std::uint64_t size,
                                                 std::size_t limit = kHistoryReadLimit,
                                                 std::size_t first_block = 16384);

// A log read from its path: how the open went, and its newest readings.
struct HistoryRead {
  LogSource source;
  std::vector<HistoryReading> readings;  // empty unless source.status is Opened
};

// Opens the log at `path` (regular files only, never blocking) and reads its
// newest `limit` readings. Prints nothing.
HistoryRead read_history_file(const std::string& path, std::size_t limit = kHistoryReadLimit);

// Replaces loaded_history() with the newest readings of the log at `path`;
// the summary describes the outcome. Anything but a regular file is refused
// like a file that cannot be opened (the terminal report names the refusal).
// The result says how the open went and which file, of what size, was read.
LogSource load_history(const std::string& path);
// The same with a log read already (a scratch log read back through the
// descriptor that wrote it); `path` is the name the summary gives it.
LogSource load_history(const std::string& path, HistoryRead read);
