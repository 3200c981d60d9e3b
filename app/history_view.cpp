/*
 * Turns a loaded history into what the window prints and draws: two text lines, the graph's value
 * range and the cells of one table row. Nothing is kept between calls. The text and the range take
 * their extremes from compute_stats, while table_row gets them from its caller, so that rows given
 * the same pair share one bar scale.
 */
#include "app/history_view.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "history/one_decimal.h"

namespace {

constexpr int kLevelBarMax = 30;
constexpr int kLevelBarFlat = 15;
constexpr std::size_t kCellTextMax = 63;

}  // namespace

int level_bar_length(double temp, double min, double max) {
  // Negated so that a NaN bound takes this path too, as equal bounds do before they could divide
  // by zero.
  if (!(max > min)) return kLevelBarFlat;
  // The added 0.5 makes the later truncation round to nearest: 25 in 0..40 gives 18.75 + 0.5 =
  // 19.25, so 19.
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
  // Readings from 20 to 30 get a margin of 2.5 and the span 17.5..32.5; equal readings still get a
  // span 2 high.
  const double margin = stats.max - stats.min > 0 ? (stats.max - stats.min) * 0.2 + 0.5 : 1.0;
  return {stats.min - margin, stats.max + margin};
}

std::vector<std::string> table_row(const std::vector<HistoryReading>& readings, int index,
                                   double min, double max) {
  // The index is not checked: it must lie in 0..size - 1.
  const HistoryReading& r = readings[static_cast<std::size_t>(index)];
  // A cell's number holds at most 63 characters: the temperature 1e300 of
  // a hand-edited log is cut there.
  std::string temp = one_decimal_text(r.temp_c);
  if (temp.size() > kCellTextMax) temp.resize(kCellTextMax);
  return {
      std::to_string(index + 1),
      local_clock_time(r.time),
      std::to_string(static_cast<long>(r.time)),
      std::move(temp),
      std::string(static_cast<std::size_t>(level_bar_length(r.temp_c, min, max)), '#'),
  };
}
