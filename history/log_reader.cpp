#include "history/log_reader.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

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

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// False when the piece cannot hold a reading, which is, as "%ld %lf" reads
// it: blanks, a sign and digits, blanks, and the first character of a
// floating-point number (a digit, a sign, a point, or the i of inf or the n
// of nan). Blank lines, junk and lone numbers are turned away here, without
// a copy or a parse.
bool may_hold_reading(const char* bytes, std::size_t size) {
  std::size_t at = 0;
  while (at < size && is_space(bytes[at])) ++at;
  if (at < size && (bytes[at] == '-' || bytes[at] == '+')) ++at;
  if (at == size || !is_digit(bytes[at])) return false;
  while (at < size && is_digit(bytes[at])) ++at;
  while (at < size && is_space(bytes[at])) ++at;
  if (at == size) return false;
  const char c = bytes[at];
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'i' || c == 'I' || c == 'n' ||
         c == 'N';
}

// The last line feed among the first `size` bytes of `bytes`, or nullptr.
// Lines are mostly short: the nearest bytes are looked at one by one before
// the search of the rest is handed to memrchr.
const char* last_line_feed(const char* bytes, std::size_t size) {
  constexpr std::size_t kNear = 64;
  const std::size_t near_end = size > kNear ? size - kNear : 0;
  for (std::size_t at = size; at > near_end; --at) {
    if (bytes[at - 1] == '\n') return bytes + at - 1;
  }
  return static_cast<const char*>(memrchr(bytes, '\n', near_end));
}

// Parses one piece exactly as the forward reader's buffer holds it: the
// bytes up to the first NUL, if any.
void take_piece(BackwardScan& scan, const char* bytes, std::size_t size) {
  HistoryReading reading{};
  // Most lines are what the writers write: taken in place.
  if (parse_plain_history_line(bytes, size, reading)) {
    scan.newest.push_back(reading);
    return;
  }
  if (!may_hold_reading(bytes, size)) return;
  char line[kHistoryLineBuffer];
  std::memcpy(line, bytes, size);
  line[size] = '\0';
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

// Takes the lines that start in the block read (scan.block, from
// scan.block_start to scan.block_end), newest first, down to the first
// line feed of the block; `line_end` is the end of the line whose start is
// sought, and becomes that of the line before the block's first line feed.
void take_block_lines(BackwardScan& scan, std::uint64_t& line_end) {
  const std::uint64_t start = scan.block_start;
  const char* block = scan.block.data();
  std::size_t search = scan.block.size();
  while (search > 0 && !done(scan)) {
    const char* hit = last_line_feed(block, search);
    if (hit == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(hit - block);
    const std::uint64_t line_start = start + at + 1;
    if (line_start < line_end) {
      if (line_end - line_start <= kPieceBytes && line_end <= scan.block_end) {
        // A short line wholly in the block: one piece, taken in place.
        take_piece(scan, hit + 1, static_cast<std::size_t>(line_end - line_start));
      } else {
        take_line(scan, line_start, line_end);
      }
    }
    // The line feeds right before this one end empty lines, which hold
    // nothing: a run of them is passed over at once.
    std::size_t run = at;
    while (run > 0 && block[run - 1] == '\n') --run;
    line_end = start + run + 1;
    search = run;
  }
}

}  // namespace

NewestReadings read_newest_readings(int fd, std::uint64_t size, std::size_t limit,
                                    std::size_t first_block, std::uint64_t max_bytes) {
  BackwardScan scan;
  scan.fd = fd;
  scan.limit = limit;
  // Nothing before this offset is read.
  const std::uint64_t floor = size > max_bytes ? size - max_bytes : 0;
  std::size_t block_size = std::max<std::size_t>(first_block, 1);
  std::uint64_t line_end = size;  // the end of the line whose start is sought
  std::uint64_t scanned = size;   // the bytes from here on have been searched
  while (scanned > floor && !done(scan)) {
    const std::uint64_t start = scanned - floor > block_size ? scanned - block_size : floor;
    scan.block.resize(static_cast<std::size_t>(scanned - start));
    if (!read_exactly(fd, scan.block.data(), scan.block.size(), start)) {
      scan.failed = true;
      break;
    }
    scan.block_start = start;
    scan.block_end = scanned;
    take_block_lines(scan, line_end);
    scanned = start;
    block_size = std::min(block_size * 2, kLargestBlock);
  }
  // The first line of the file starts at its first byte.
  if (scanned == 0 && line_end > 0 && !done(scan)) take_line(scan, 0, line_end);
  NewestReadings found;
  if (!done(scan) && scanned > 0) found.unread_bytes = scanned;
  std::reverse(scan.newest.begin(), scan.newest.end());
  found.readings = std::move(scan.newest);
  return found;
}

HistoryRead read_history_file(const std::string& path, std::size_t limit) {
  HistoryRead read;
  LogReadOpen opened = open_log_for_reading(path);
  read.source = opened.source;
  if (opened.fd < 0) return read;
  NewestReadings found = read_newest_readings(opened.fd, opened.source.file.size, limit);
  close(opened.fd);
  read.readings = std::move(found.readings);
  read.unread_bytes = found.unread_bytes;
  return read;
}
