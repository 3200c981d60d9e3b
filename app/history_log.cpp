/*
 * Turns a text log into readings and a one-line summary. load_history opens the file, read_history
 * cuts it into pieces, and parse_history_line scans a time and then a temperature from each,
 * dropping pieces that fail. The scanners share a cursor that moves only on success, and they copy
 * scanf's matching rules by hand. The result lives in one process-wide object that each load
 * refills.
 */
#include "app/history_log.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A fixed ASCII set, so the locale has no say, and plain chars with negative values are harmless,
// which they are not for isspace.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_xdigit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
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
  // Checked before strtol, which would otherwise return 0 for text without digits and look like a
  // valid time.
  if (!is_digit(*q)) return false;
  char* end = nullptr;
  value = std::strtol(start, &end, 10);
  p = end;
  return true;
}

// Finds the characters that "%lf" collects for a floating-point field
// starting at `p` (whitespace already skipped). Returns false on a matching
// failure before conversion; otherwise `end` is one past the field and
// `convert` says whether the field must still pass strtod.
bool collect_float(const char* p, const char*& end) {
  const char* q = p;
  bool got_sign = false;
  if (*q == '-' || *q == '+') {
    got_sign = true;
    ++q;
    if (*q == '\0') return false;
  }
  // Matches the rest of a lower-case word in any letter case and advances q past it. A mismatch
  // leaves q part-way, so callers must give up at once. The terminating NUL never matches, which
  // keeps the scan inside the string.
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
  if (lower(*q) == 'i') {
    ++q;
    if (!expect("nf")) return false;
    // After "inf" a further "i" commits the field to "infinity": "infix" fails as a whole instead
    // of being read as "inf".
    if (lower(*q) == 'i') {
      ++q;
      if (!expect("nity")) return false;
    }
    end = q;
    return true;
  }

  bool hex = false;
  bool got_digit = false, got_dot = false, got_e = false;
  char exp_char = 'e';
  // A leading zero may open a hex prefix. It counts as a digit only when no x follows, so "0x"
  // alone has no digit yet and cannot take an exponent.
  if (*q == '0') {
    ++q;
    if (lower(*q) == 'x') {
      ++q;
      hex = true;
      exp_char = 'p';
    } else {
      got_digit = true;
    }
  }
  for (;; ++q) {
    char c = *q;
    if (is_digit(c)) {
      got_digit = true;
    } else if (!got_e && hex && is_xdigit(c)) {
      // In hex, e is a digit, which is why the exponent letter becomes p.
      got_digit = true;
    } else if (got_e && lower(q[-1]) == exp_char && (c == '-' || c == '+')) {
      // a sign right after the exponent letter
    } else if (got_digit && !got_e && lower(c) == exp_char) {
      // Marking the dot as seen too bars it from the exponent: "1e5.2" gives the field "1e5". In
      // "0x1p-3" the sign is taken because it directly follows the p.
      got_e = got_dot = true;
    } else if (!got_e && !got_dot && c == '.') {
      got_dot = true;
    } else {
      break;
    }
  }
  std::size_t size = static_cast<std::size_t>(q - p);
  std::size_t sign = got_sign ? 1 : 0;
  // Nothing after the sign, or only a "0x" prefix, is a matching failure.
  if (size == sign || (hex && size == 2 + sign)) return false;
  end = q;
  return true;
}

// Converts a floating-point field as "%lf" does: strtod over exactly the
// collected characters, accepted when it consumed at least one of them.
bool scan_double(const char*& p, double& value) {
  const char* start = skip_space(p);
  if (*start == '\0') return false;
  const char* end = nullptr;
  if (!collect_float(start, end)) return false;
  std::size_t size = static_cast<std::size_t>(end - start);
  char small[160];
  std::string large;
  char* field = small;
  // Strictly less, to leave room for the NUL. Pieces from read_history hold at most 127 characters
  // and always fit; the string serves longer input from other callers.
  if (size < sizeof small) {
    std::memcpy(small, start, size);
    small[size] = '\0';
  } else {
    large.assign(start, size);
    field = large.data();
  }
  char* used = nullptr;
  value = std::strtod(field, &used);
  // A lone "." is collected but converts to nothing, so it is refused here.
  if (used == field) return false;
  p = start + (used - field);
  return true;
}

}  // namespace

HistoryStats compute_stats(const std::vector<HistoryReading>& readings) {
  HistoryStats stats{0, 0.0, 0.0, 0.0};
  if (readings.empty()) return stats;
  stats.count = static_cast<int>(readings.size());
  // Seeded from the first reading, not zero, so a log that stays above or below zero gets its true
  // extremes.
  stats.min = stats.max = readings.front().temp_c;
  for (const HistoryReading& r : readings) {
    if (r.temp_c < stats.min) stats.min = r.temp_c;
    if (r.temp_c > stats.max) stats.max = r.temp_c;
  }
  stats.latest = readings.back().temp_c;
  return stats;
}

LoadedHistory& loaded_history() {
  // Built on first use and returned by reference, so a reference kept across a load sees the new
  // contents.
  static LoadedHistory history;
  return history;
}

std::string resolve_log_path() {
  char buffer[1024];
  const char* configured = std::getenv("HEATLOG_LOG");
  if (configured != nullptr && configured[0] != '\0') {
    std::snprintf(buffer, sizeof buffer, "%s", configured);
  } else {
    const char* home = std::getenv("HOME");
    std::snprintf(buffer, sizeof buffer, "%s/.cache/toolshed/heatlog.log",
                  home != nullptr ? home : "/tmp");
  }
  return buffer;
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

std::vector<HistoryReading> read_history(std::FILE* file, std::size_t limit) {
  std::vector<HistoryReading> readings;
  char line[kHistoryLineBuffer];
  // The limit is tested before fgets, so no further piece is consumed once it is reached.
  while (readings.size() < limit && std::fgets(line, sizeof line, file) != nullptr) {
    HistoryReading reading{};
    if (parse_history_line(line, reading)) readings.push_back(reading);
  }
  return readings;
}

void load_history(const std::string& path) {
  LoadedHistory& history = loaded_history();
  // Cleared before the open, so a failure cannot leave the previous log's readings under the new
  // path.
  history.readings.clear();
  history.path = path;
  // Holds a path of 1023 bytes, the longest resolve_log_path gives, plus the fixed words; snprintf
  // cuts longer ones.
  char text[1200];
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) {
    std::snprintf(text, sizeof text, "heatlog: no history yet (%s does not exist)", path.c_str());
    history.summary = text;
    return;
  }
  history.readings = read_history(file);
  std::fclose(file);
  if (history.readings.empty()) {
    std::snprintf(text, sizeof text, "heatlog: no history yet (%s is empty)", path.c_str());
    history.summary = text;
    return;
  }
  HistoryStats stats = compute_stats(history.readings);
  char summary[256];
  std::snprintf(summary, sizeof summary, "heatlog: %d readings, %.1f C min / %.1f C max",
                stats.count, stats.min, stats.max);
  history.summary = summary;
}
