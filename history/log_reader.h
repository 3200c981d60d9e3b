// Reading a history log: its newest valid lines, taken from the end of the
// file backwards, so a year of minute readings reads as fast as a short log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "history/log_file.h"
#include "history/log_line.h"

// Readers keep the newest this many valid lines, in file order.
inline constexpr std::size_t kHistoryReadLimit = 512;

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
