// The plain forward reading of a history log, kept as the reference the
// backward reader must agree with: the bytes go through fgets with a 128-byte
// buffer, every piece is parsed on its own, and the last `limit` pieces that
// parse are kept. forward_newest_within reads only as far back as a reader
// with a byte budget does.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "app/loaded_history.h"

inline std::vector<HistoryReading> forward_newest_readings(const std::string& bytes,
                                                           std::size_t limit) {
  std::deque<HistoryReading> kept;
  if (bytes.empty() || limit == 0) return {};
  std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (file == nullptr) return {};
  char line[kHistoryLineBuffer];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    HistoryReading reading{};
    if (!parse_history_line(line, reading)) continue;
    kept.push_back(reading);
    if (kept.size() > limit) kept.pop_front();
  }
  std::fclose(file);
  return {kept.begin(), kept.end()};
}

// The same over the lines that begin within the last `max_bytes` bytes: all
// of a log no longer than that, else those after the first line feed there.
inline std::vector<HistoryReading> forward_newest_within(const std::string& bytes,
                                                         std::size_t limit, std::size_t max_bytes) {
  if (bytes.size() <= max_bytes) return forward_newest_readings(bytes, limit);
  const std::size_t line_feed = bytes.find('\n', bytes.size() - max_bytes);
  if (line_feed == std::string::npos) return {};
  return forward_newest_readings(bytes.substr(line_feed + 1), limit);
}
