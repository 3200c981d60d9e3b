/*
 * Turns a log already read into what the window shows. load_history empties the one shared
 * LoadedHistory, refills its readings, and derives the summary from them, so that step comes last.
 * An opened log without readings and one that failed to open both end with no readings, and the
 * status picks the wording.
 */
#include "history/loaded_history.h"

#include <cstdio>
#include <string>

HistoryStats compute_stats(const std::vector<HistoryReading>& readings) {
  HistoryStats stats{0, 0.0, 0.0, 0.0};
  if (readings.empty()) return stats;
  stats.count = static_cast<int>(readings.size());
  // Starting from the first reading instead of 0 keeps one-sided logs right: -5 and -2 give max
  // -2, not 0.
  stats.min = stats.max = readings.front().temp_c;
  for (const HistoryReading& r : readings) {
    if (r.temp_c < stats.min) stats.min = r.temp_c;
    if (r.temp_c > stats.max) stats.max = r.temp_c;
  }
  stats.latest = readings.back().temp_c;
  return stats;
}

std::string no_history_text(const std::string& path, LogOpenStatus status) {
  // Through c_str(), as "%s" would take it.
  return std::string("heatlog: no history yet (") + path.c_str() +
         (status == LogOpenStatus::Opened ? " is empty)" : " does not exist)");
}

std::string readings_text(const HistoryStats& stats) {
  char text[800];  // room for any two doubles in "%.1f"
  std::snprintf(text, sizeof text, "heatlog: %d readings, %.1f C min / %.1f C max", stats.count,
                stats.min, stats.max);
  return text;
}

LoadedHistory& loaded_history() {
  static LoadedHistory history;
  return history;
}

LogSource load_history(const std::string& path) { return load_history(path, read_history_file(path)); }

LogSource load_history(const std::string& path, HistoryRead read) {
  LoadedHistory& history = loaded_history();
  history.readings.clear();
  history.path = path;
  // Only the readings are moved out of `read`; its source is still needed for the summary and the
  // result.
  if (read.source.status == LogOpenStatus::Opened) history.readings = std::move(read.readings);
  // The summary keeps 1199 bytes of a "no history yet" text, 255 of the
  // readings text.
  history.summary = history.readings.empty()
                        ? no_history_text(path, read.source.status).substr(0, 1199)
                        : readings_text(compute_stats(history.readings)).substr(0, 255);
  return read.source;
}
