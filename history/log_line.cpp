#include "history/log_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "history/one_decimal.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_xdigit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const char* skip_space(const char* p) {
  while (is_space(*p)) ++p;
  return p;
}

// Scans a decimal integer the way "%ld" does: optional sign, then at least
// one digit. Out-of-range values saturate, as strtol gives them.
bool scan_long(const char*& p, long& value) {
  const char* start = skip_space(p);
  const char* q = start;
  if (*q == '-' || *q == '+') ++q;
  if (!is_digit(*q)) return false;
  // Up to 18 digits cannot overflow: the usual case, without strtol.
  long magnitude = 0;
  const char* digit = q;
  while (is_digit(*digit) && digit - q < 18) magnitude = magnitude * 10 + (*digit++ - '0');
  if (!is_digit(*digit)) {
    value = *start == '-' ? -magnitude : magnitude;
    p = digit;
    return true;
  }
  char* end = nullptr;
  value = std::strtol(start, &end, 10);
  p = end;
  return true;
}

// The rest of "nan", "inf" or "infinity" (any case) from `q`, its first
// letter: false when it is not one of them, else `end` is one past it.
bool collect_non_finite(const char* q, const char*& end) {
  auto expect = [&q](const char* word) {
    for (const char* w = word; *w != '\0'; ++w, ++q) {
      if (lower(*q) != *w) return false;
    }
    return true;
  };
  if (lower(*q) == 'n') {
    ++q;
    if (!expect("an")) return false;
    end = q;
    return true;
  }
  ++q;
  if (!expect("nf")) return false;
  if (lower(*q) == 'i') {
    ++q;
    if (!expect("nity")) return false;
  }
  end = q;
  return true;
}

// One past the digits, point and exponent that "%lf" collects from `q`
// (after the sign and any "0x"); `got_digit` says whether one came before.
const char* number_end(const char* q, bool hex, bool got_digit) {
  bool got_dot = false;
  bool got_e = false;
  const char exp_char = hex ? 'p' : 'e';
  for (;; ++q) {
    const char c = *q;
    if (is_digit(c) || (!got_e && hex && is_xdigit(c))) {
      got_digit = true;
    } else if (got_e && lower(q[-1]) == exp_char && (c == '-' || c == '+')) {
      // a sign right after the exponent letter
    } else if (got_digit && !got_e && lower(c) == exp_char) {
      got_e = got_dot = true;
    } else if (!got_e && !got_dot && c == '.') {
      got_dot = true;
    } else {
      return q;
    }
  }
}

// Finds the characters that "%lf" collects for a floating-point field
// starting at `p` (whitespace already skipped). Returns false on a matching
// failure before conversion; otherwise `end` is one past the field, which
// must still pass strtod.
bool collect_float(const char* p, const char*& end) {
  const char* q = p;
  bool got_sign = false;
  if (*q == '-' || *q == '+') {
    got_sign = true;
    ++q;
    if (*q == '\0') return false;
  }
  if (lower(*q) == 'n' || lower(*q) == 'i') return collect_non_finite(q, end);

  bool hex = false;
  bool got_digit = false;
  if (*q == '0') {
    ++q;
    if (lower(*q) == 'x') {
      ++q;
      hex = true;
    } else {
      got_digit = true;
    }
  }
  q = number_end(q, hex, got_digit);
  std::size_t size = static_cast<std::size_t>(q - p);
  std::size_t sign = got_sign ? 1 : 0;
  // Nothing after the sign, or only a "0x" prefix, is a matching failure.
  if (size == sign || (hex && size == 2 + sign)) return false;
  end = q;
  return true;
}

// A field of plain decimal digits with an optional sign and point, at most
// 15 digits in all (so the digits as an integer are exact in a double): its
// value is that integer divided by a power of ten that is exact too, and
// that one correctly rounded division gives the double strtod gives.
bool plain_decimal(const char* start, const char* end, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* q = start;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  long long digits = 0;
  int count = 0;
  int after_point = -1;  // digits after the point; -1: no point
  for (; q < end; ++q) {
    if (*q == '.' && after_point < 0) {
      after_point = 0;
      continue;
    }
    if (!is_digit(*q) || ++count > 15) return false;
    digits = digits * 10 + (*q - '0');
    if (after_point >= 0) ++after_point;
  }
  if (count == 0) return false;
  const double magnitude = static_cast<double>(digits) / kPowers[after_point > 0 ? after_point : 0];
  value = negative ? -magnitude : magnitude;
  return true;
}

// Converts a floating-point field as "%lf" does: strtod over exactly the
// collected characters, accepted when it consumed at least one of them.
bool scan_double(const char*& p, double& value) {
  const char* start = skip_space(p);
  if (*start == '\0') return false;
  const char* end = nullptr;
  if (!collect_float(start, end)) return false;
  if (plain_decimal(start, end, value)) {
    p = end;
    return true;
  }
  std::size_t size = static_cast<std::size_t>(end - start);
  char small[160];
  std::string large;
  char* field = small;
  if (size < sizeof small) {
    std::memcpy(small, start, size);
    small[size] = '\0';
  } else {
    large.assign(start, size);
    field = large.data();
  }
  char* used = nullptr;
  value = std::strtod(field, &used);
  if (used == field) return false;
  p = start + (used - field);
  return true;
}

}  // namespace

std::string local_clock_time(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  if (std::strftime(text, sizeof text, "%H:%M", &local) == 0) return {};
  return text;
}

std::string history_line(std::int64_t time, double temp_c) {
  std::string line = std::to_string(static_cast<long>(time));
  line.push_back(' ');
  append_one_decimal(line, temp_c);
  line.push_back('\n');
  return line;
}

bool parse_plain_history_line(const char* bytes, std::size_t size, HistoryReading& out) {
  if (size > 0 && bytes[size - 1] == '\n') --size;
  const char* p = bytes;
  const char* const end = bytes + size;
  long time = 0;
  const char* digits = p;
  while (p < end && is_digit(*p) && p - digits < 18) time = time * 10 + (*p++ - '0');
  if (p == digits || p == end || *p != ' ') return false;
  // The temperature's shape: an optional minus, digits, a point, digits, and
  // nothing after them; plain_decimal then converts it as strtod does.
  const char* const field = ++p;
  if (p < end && *p == '-') ++p;
  const char* whole = p;
  while (p < end && is_digit(*p)) ++p;
  if (p == whole || p == end || *p != '.') return false;
  const char* fraction = ++p;
  while (p < end && is_digit(*p)) ++p;
  if (p == fraction || p != end) return false;
  double temp = 0.0;
  if (!plain_decimal(field, end, temp)) return false;  // more than 15 digits
  out.time = time;
  out.temp_c = temp;
  return true;
}

bool parse_history_line(const char* line, HistoryReading& out) {
  const char* p = line;
  long time = 0;
  double temp = 0.0;
  if (!scan_long(p, time)) return false;
  if (!scan_double(p, temp)) return false;
  out.time = time;
  out.temp_c = temp;
  return true;
}
