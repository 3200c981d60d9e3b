// The plain forward reading of a history log, kept as the reference the
// backward reader must agree with: the bytes go through fgets with a 128-byte
// buffer, every piece is parsed on its own, and the last `limit` pieces that
// parse are kept.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "history/loaded_history.h"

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
