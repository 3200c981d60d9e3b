// The terminal report of a history log: a summary line, an ASCII bar graph
// of the plotted window (the last kPlottedReadings readings) scaled between
// the log's minimum and maximum, and the local clock times of the oldest and
// newest plotted readings.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/loaded_history.h"

// The report's bar graph and times line for a sequence of readings (as read
// from a log: at most 512, file order), every line ending in "\n"; empty
// for none. Times are local.
std::string format_history_graph(const std::vector<HistoryReading>& readings);

// Reads the log at `path` itself (its newest 512 valid lines) and prints its
// report to `out`, then flushes it: the history_summary line, then the graph
// when there are readings. A log that is not a regular file is also refused
// with "heatlog: <path> is not a regular file" on `err`. Always returns 0; a
// failed write to `out` is reported once on `err`.
int print_history_report(const std::string& path, std::FILE* out = stdout, std::FILE* err = stderr);
// The same for a log read already; `path` is the name the lines give it.
int print_history_report(const std::string& path, const HistoryRead& read, std::FILE* out,
                         std::FILE* err);
