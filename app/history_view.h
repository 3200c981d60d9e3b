// What the window shows of a loaded history log, worked out without the
// window: the statistics and status lines, the graph's value range, and the
// table's columns and rows over the plotted window.
#pragma once

#include <string>
#include <vector>

#include "app/loaded_history.h"

// The table's columns, left to right; together as wide as the table's box
// (window_building checks it).
struct TableColumn {
  const char* title;
  int width;
};
inline constexpr TableColumn kTableColumns[] = {
    {"#", 70}, {"TIME", 140}, {"EPOCH", 220}, {"TEMP C", 140}, {"LEVEL", 350},
};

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

// The cells of the table row for readings[index], one per column of
// kTableColumns; min and max are those of the whole history. TIME is local
// "%H:%M", empty when that fails.
std::vector<std::string> table_row(const std::vector<HistoryReading>& readings, int index,
                                   double min, double max);
