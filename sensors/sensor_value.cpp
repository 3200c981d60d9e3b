#include "sensors/sensor_value.h"

#include <climits>

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Length of the valid UTF-8 sequence at the start of `text`, 0 when there is
// none (a stray continuation byte, an overlong form, a surrogate, beyond
// U+10FFFF, or cut off).
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The text must not be empty, as its first byte is read unchecked.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Only the second byte has narrower bounds after some leads: E0 and F0 exclude overlong forms,
  // ED surrogates, F4 what lies beyond U+10FFFF.
  unsigned min_second = 0x80, max_second = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) min_second = 0xA0;
    if (lead == 0xED) max_second = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) min_second = 0x90;
    if (lead == 0xF4) max_second = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < min_second || byte(1) > max_second) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// `raw` with each byte that is not part of valid UTF-8, and with
// `controls_too` each control character, replaced by '?'.
std::string replaced(std::string_view raw, bool controls_too) {
  std::string name;
  name.reserve(raw.size());
  while (!raw.empty()) {
    const std::size_t length = utf8_sequence_length(raw);
    const unsigned char first = static_cast<unsigned char>(raw.front());
    if (length == 0 || (controls_too && length == 1 && (first < 0x20 || first == 0x7F))) {
      name.push_back('?');
      raw.remove_prefix(1);
      continue;
    }
    name.append(raw.substr(0, length));
    raw.remove_prefix(length);
  }
  return name;
}

}  // namespace

bool parse_sensor_integer(std::string_view text, long& value) {
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t digits_start = i;
  // Accumulated as a negative number, whose range is the larger one.
  long result = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tests before multiplying, as signed overflow is undefined. With a 64-bit long,
    // -922337203685477580 may still take the digit 8, which gives LONG_MIN, but not 9.
    if (result < (LONG_MIN + digit) / 10) return false;  // does not fit
    result = result * 10 - digit;
  }
  if (i == digits_start) return false;
  // Blanks such as the final newline may follow the digits; leading ones are refused.
  for (; i < text.size(); ++i) {
    if (!is_blank(text[i])) return false;
  }
  if (!negative) {
    // LONG_MIN has no positive counterpart, so negating it would overflow.
    if (result == LONG_MIN) return false;
    result = -result;
  }
  value = result;
  return true;
}

bool plausible_millidegrees(long millidegrees) {
  return millidegrees > kDeadLowMillidegrees && millidegrees < kDeadHighMillidegrees;
}

std::string sensor_name_text(std::string_view raw) {
  raw = raw.substr(0, raw.find('\n'));
  while (!raw.empty() && is_blank(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && is_blank(raw.back())) raw.remove_suffix(1);
  return printable_text(raw);
}

std::string printable_text(std::string_view raw) { return replaced(raw, true); }

std::string valid_utf8_text(std::string_view raw) { return replaced(raw, false); }
