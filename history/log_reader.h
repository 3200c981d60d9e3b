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

// Readers look at no more than the newest this many bytes of a log, so that a
// log of any size and content (a gigabyte of line feeds, of junk) is read in
// a bounded time on the window's event loop: some 20 ms for the costliest
// junk. 512 readings take about 8 KiB; this is room for 65,000.
inline constexpr std::uint64_t kHistoryScanBytes = std::uint64_t{1} << 20;

// What a backward read found.
struct NewestReadings {
  std::vector<HistoryReading> readings;  // file order
  // The bytes at the start of the log that were not read: the budget ran
  // out before `limit` readings were found. 0 when nothing older was needed
  // (or the whole log was read).
  std::uint64_t unread_bytes = 0;
};

// The newest `limit` readings of the log open on `fd`, in file order, taken
// from its first `size` bytes, looking at no more than the last `max_bytes`
// of them. The result is exactly what reading forward with a
// kHistoryLineBuffer line buffer and keeping the last `limit` pieces that
// parse would give, read from the start of the file when it is no longer
// than `max_bytes`, else from the first line that begins within the last
// `max_bytes` bytes (after a line feed there). The file is read backwards
// from `size` in blocks (the first of `first_block` bytes, each next one
// twice as large up to 1 MiB) until `limit` readings are held or the start
// or the budget is reached, so the cost follows the length of the newest
// lines and not of the log. A read error ends the search with what was
// found.
NewestReadings read_newest_readings(int fd, std::uint64_t size,
                                    std::size_t limit = kHistoryReadLimit,
                                    std::size_t first_block = 16384,
                                    std::uint64_t max_bytes = kHistoryScanBytes);

// A log read from its path: how the open went, and its newest readings.
struct HistoryRead {
  LogSource source;
  std::vector<HistoryReading> readings;  // empty unless source.status is Opened
  std::uint64_t unread_bytes = 0;        // as NewestReadings has it
};

// Opens the log at `path` (regular files only, never blocking) and reads its
// newest `limit` readings. Prints nothing.
HistoryRead read_history_file(const std::string& path, std::size_t limit = kHistoryReadLimit);
