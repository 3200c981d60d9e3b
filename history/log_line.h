// One line of the history log: "<unix seconds> <degrees C>", written with
// "%ld %.1f\n" and read back the way "%ld %lf" reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One line of the log.
struct HistoryReading {
  std::int64_t time;  // Unix time of the reading, in seconds
  double temp_c;      // degrees Celsius
};

// Lines are read with a buffer of this size: a longer line arrives in pieces
// of at most kHistoryLineBuffer - 1 bytes, each parsed as a line of its own.
inline constexpr int kHistoryLineBuffer = 128;

// One line of the log, "%ld %.1f\n": what every writer appends.
std::string history_line(std::int64_t time, double temp_c);

// Accepts exactly the lines on which sscanf(line, "%ld %lf", ...) converts
// both numbers (leading whitespace, strtod forms including inf, nan and hex,
// anything after the second number ignored). An out-of-range time saturates
// like strtol; an out-of-range temperature becomes what strtod gives.
bool parse_history_line(const char* line, HistoryReading& out);

// The same for the common line, taken without the general scan: `size`
// bytes (no NUL needed) holding a time of 1 to 18 digits, one space, an
// optional minus sign, digits, a point and digits (15 digits at most), and
// then nothing or a line feed that ends them. True with `out` set exactly as
// parse_history_line sets it for those bytes; false for any other bytes,
// which parse_history_line must then look at.
bool parse_plain_history_line(const char* bytes, std::size_t size, HistoryReading& out);

// A reading's time as local clock time, "%H:%M" (the report's oldest and
// newest, the table's TIME column); empty when it has no local representation.
std::string local_clock_time(std::int64_t time);
