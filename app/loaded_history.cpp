#include "app/loaded_history.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

HistoryStats compute_stats(const std::vector<HistoryReading>& readings) {
  HistoryStats stats{0, 0.0, 0.0, 0.0};
  if (readings.empty()) return stats;
  stats.count = static_cast<int>(readings.size());
  stats.min = stats.max = readings.front().temp_c;
  for (const HistoryReading& r : readings) {
    if (r.temp_c < stats.min) stats.min = r.temp_c;
    if (r.temp_c > stats.max) stats.max = r.temp_c;
  }
  stats.latest = readings.back().temp_c;
  return stats;
}

namespace {

// "N MiB", "N KiB" or "N bytes", whichever is exact.
std::string byte_size_text(std::uint64_t bytes) {
  if (bytes > 0 && bytes % (std::uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes > 0 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// How much of the log at the end of it was read, when the start was not.
std::string read_part(const HistoryRead& read) {
  return "the newest " + byte_size_text(read.source.file.size - read.unread_bytes);
}

// The text that follows the readings when older lines were not read.
std::string unread_note(const HistoryRead& read) {
  if (read.unread_bytes == 0) return {};
  return " (only " + read_part(read) + " of the log read)";
}

}  // namespace

std::string history_summary(const std::string& path, const HistoryRead& read) {
  // Through c_str(), as "%s" would take it.
  const char* name = path.c_str();
  switch (read.source.status) {
    case LogOpenStatus::Missing:
      return std::string("heatlog: no history yet (") + name + " does not exist)";
    case LogOpenStatus::NotRegularFile:
      return std::string("heatlog: no history (") + name + " is not a regular file)";
    case LogOpenStatus::CannotOpen:
      return std::string("heatlog: no history (cannot open ") + name + ": " +
             std::strerror(read.source.error) + ")";
    case LogOpenStatus::Opened:
      break;
  }
  if (!read.readings.empty())
    return readings_text(compute_stats(read.readings)) + unread_note(read);
  if (read.unread_bytes != 0) {
    return "heatlog: no history in " + read_part(read) + " of " + name + " (older lines not read)";
  }
  return std::string("heatlog: no history yet (") + name + " is empty)";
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

LogSource load_history(const std::string& path) {
  return load_history(path, read_history_file(path));
}

LogSource load_history(const std::string& path, HistoryRead read) {
  LoadedHistory& history = loaded_history();
  history.readings.clear();
  history.path = path;
  if (read.source.status != LogOpenStatus::Opened) read.readings.clear();
  // The summary keeps 1199 bytes of a "no history" text, 255 of the
  // readings text (and then the note on unread lines whole).
  history.summary =
      read.readings.empty()
          ? history_summary(path, read).substr(0, 1199)
          : readings_text(compute_stats(read.readings)).substr(0, 255) + unread_note(read);
  history.readings = std::move(read.readings);
  return read.source;
}
