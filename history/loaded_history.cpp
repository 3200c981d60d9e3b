#include "app/history_log.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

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
      got_digit = true;
    } else if (got_e && lower(q[-1]) == exp_char && (c == '-' || c == '+')) {
      // a sign right after the exponent letter
    } else if (got_digit && !got_e && lower(c) == exp_char) {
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

// ---- reading a log backwards ------------------------------------------------
//
// A forward reader with a kHistoryLineBuffer buffer cuts every line (up to
// and including its line feed) into pieces of kPieceBytes, counted from the
// line's start, and parses each piece on its own. Where a piece begins thus
// depends on where its line begins, so the backward reader first finds a
// line's start (the byte after the previous line feed, or the start of the
// file) and only then cuts the line, taking its pieces last to first.

constexpr std::size_t kPieceBytes = kHistoryLineBuffer - 1;
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
// A line that reaches beyond the block in memory is read in runs of this
// many pieces, so a line of any length needs no more memory than that.
constexpr std::size_t kPiecesPerRun = 512;

// Reads exactly `size` bytes at `offset`; false on an error or a file that
// ended early (it was cut while being read).
bool read_exactly(int fd, char* to, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = pread(fd, to, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

struct BackwardScan {
  int fd = -1;
  std::size_t limit = 0;
  std::vector<HistoryReading> newest;  // newest first
  std::vector<char> block;             // the file's bytes [block_start, block_end)
  std::uint64_t block_start = 0;
  std::uint64_t block_end = 0;
  std::vector<char> run;  // pieces of a line that reaches beyond the block
  bool failed = false;
};

bool done(const BackwardScan& scan) { return scan.failed || scan.newest.size() >= scan.limit; }

// Parses one piece exactly as the forward reader's buffer holds it: the
// bytes up to the first NUL, if any.
void take_piece(BackwardScan& scan, const char* bytes, std::size_t size) {
  char line[kHistoryLineBuffer];
  std::memcpy(line, bytes, size);
  line[size] = '\0';
  HistoryReading reading{};
  if (parse_history_line(line, reading)) scan.newest.push_back(reading);
}

// Takes the pieces of the line [start, end), the last piece first.
void take_line(BackwardScan& scan, std::uint64_t start, std::uint64_t end) {
  std::uint64_t pieces = (end - start + kPieceBytes - 1) / kPieceBytes;
  while (pieces > 0 && !done(scan)) {
    const std::uint64_t first = pieces > kPiecesPerRun ? pieces - kPiecesPerRun : 0;
    const std::uint64_t from = start + first * kPieceBytes;
    const std::uint64_t to = std::min(end, start + pieces * kPieceBytes);
    const char* bytes = nullptr;
    if (from >= scan.block_start && to <= scan.block_end) {
      bytes = scan.block.data() + (from - scan.block_start);
    } else {
      scan.run.resize(static_cast<std::size_t>(to - from));
      if (!read_exactly(scan.fd, scan.run.data(), scan.run.size(), from)) {
        scan.failed = true;
        return;
      }
      bytes = scan.run.data();
    }
    for (std::uint64_t piece = pieces; piece > first && !done(scan); --piece) {
      const std::uint64_t a = start + (piece - 1) * kPieceBytes;
      const std::uint64_t b = std::min(end, a + kPieceBytes);
      take_piece(scan, bytes + (a - from), static_cast<std::size_t>(b - a));
    }
    pieces = first;
  }
}

}  // namespace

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

std::string local_clock_time(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  if (std::strftime(text, sizeof text, "%H:%M", &local) == 0) return {};
  return text;
}

std::string no_history_text(const std::string& path, LogOpenStatus status) {
  // Through c_str(), as "%s" would take it.
  return std::string("heatlog: no history yet (") + path.c_str() +
         (status == LogOpenStatus::Opened ? " is empty)" : " does not exist)");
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

std::string resolve_log_path() {
  const char* configured = std::getenv("HEATLOG_LOG");
  if (configured != nullptr && configured[0] != '\0') return configured;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/.cache/toolshed/heatlog.log";
}

std::string history_line(std::int64_t time, double temp_c) {
  char line[400];  // room for any double in "%.1f"
  const int n = std::snprintf(line, sizeof line, "%ld %.1f\n", static_cast<long>(time), temp_c);
  if (n <= 0) return {};
  return std::string(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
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

std::vector<HistoryReading> read_newest_readings(int fd, std::uint64_t size, std::size_t limit,
                                                 std::size_t first_block) {
  BackwardScan scan;
  scan.fd = fd;
  scan.limit = limit;
  std::size_t block_size = std::max<std::size_t>(first_block, 1);
  std::uint64_t line_end = size;  // the end of the line whose start is sought
  std::uint64_t scanned = size;   // the bytes from here on have been searched
  while (scanned > 0 && !done(scan)) {
    const std::uint64_t start = scanned > block_size ? scanned - block_size : 0;
    scan.block.resize(static_cast<std::size_t>(scanned - start));
    if (!read_exactly(fd, scan.block.data(), scan.block.size(), start)) {
      scan.failed = true;
      break;
    }
    scan.block_start = start;
    scan.block_end = scanned;
    std::size_t search = scan.block.size();
    while (search > 0 && !done(scan)) {
      const void* hit = memrchr(scan.block.data(), '\n', search);
      if (hit == nullptr) break;
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - scan.block.data());
      const std::uint64_t line_start = start + at + 1;
      if (line_start < line_end) take_line(scan, line_start, line_end);
      line_end = line_start;
      search = at;
    }
    scanned = start;
    block_size = std::min(block_size * 2, kLargestBlock);
  }
  // The first line of the file starts at its first byte.
  if (scanned == 0 && line_end > 0 && !done(scan)) take_line(scan, 0, line_end);
  std::reverse(scan.newest.begin(), scan.newest.end());
  return std::move(scan.newest);
}

HistoryRead read_history_file(const std::string& path, std::size_t limit) {
  HistoryRead read;
  LogReadOpen opened = open_log_for_reading(path);
  read.source = opened.source;
  if (opened.fd < 0) return read;
  read.readings = read_newest_readings(opened.fd, opened.source.file.size, limit);
  close(opened.fd);
  return read;
}

LogSource load_history(const std::string& path) { return load_history(path, read_history_file(path)); }

LogSource load_history(const std::string& path, HistoryRead read) {
  LoadedHistory& history = loaded_history();
  history.readings.clear();
  history.path = path;
  if (read.source.status == LogOpenStatus::Opened) history.readings = std::move(read.readings);
  // The summary keeps 1199 bytes of a "no history yet" text, 255 of the
  // readings text.
  history.summary = history.readings.empty()
                        ? no_history_text(path, read.source.status).substr(0, 1199)
                        : readings_text(compute_stats(history.readings)).substr(0, 255);
  return read.source;
}
