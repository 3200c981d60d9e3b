// What a sensor file must hold to count: one decimal integer of millidegrees
// Celsius, and a temperature a running machine can have. Also the names a
// user sees, made from the text of sysfs files.
#pragma once

#include <string>
#include <string_view>

// The one decimal integer a sensor file holds: an optional sign, digits, then
// at most white space (the kernel ends it with a line feed). False for
// anything else: an empty file, hex, a fraction, leading blanks, text after
// the number, a number that does not fit a long.
bool parse_sensor_integer(std::string_view text, long& value);

// Dead and disconnected inputs report the ends of their registers: 127 °C
// (0x7F), 255 °C (0xFF), 32767 (0x7FFF) or -128 °C (0x80). No running
// machine gets there (thermal shutdown comes first), so a value at or beyond
// these bounds is no temperature.
inline constexpr long kDeadHighMillidegrees = 127000;
inline constexpr long kDeadLowMillidegrees = -128000;

// True for a value strictly between the two bounds above.
bool plausible_millidegrees(long millidegrees);

// A name from a sysfs file (a zone's type, a chip's name, an input's label):
// its first line without the white space around it. A control character or
// a byte that is not part of valid UTF-8 becomes '?', so every name prints
// cleanly and can be a Prometheus label value.
std::string sensor_name_text(std::string_view raw);

// `raw` with every control character (line feeds too) and every byte that
// is not part of valid UTF-8 replaced by '?': a path or a name as a message
// or a metrics label may show it.
std::string printable_text(std::string_view raw);

// `raw` with every byte that is not part of valid UTF-8 replaced by '?', and
// nothing else changed: a Prometheus label value must be UTF-8.
std::string valid_utf8_text(std::string_view raw);
