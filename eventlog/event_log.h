// The CSV event log of --logging: its header and rows, the log file, and the
// shared record through which the sampling thread and the exit hook write it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "files/whole_append.h"

// The application name in the second column (also the name heatlog's usage
// and version lines give it) and the sampled columns, in order.
inline constexpr const char* kEventLogAppName = "heatlog";
const std::vector<std::string>& sampled_field_names();

// "timestamp,app,event" followed by "," + name for each field (no newline).
std::string event_log_header(const std::vector<std::string>& field_names);

// One row with its newline: the UTC time `now` as 2026-12-21T03:15:00Z, the
// app name, the event, then one value per field; missing values are empty.
std::string format_event_row(std::time_t now, const std::string& app_name, const std::string& event,
                             std::size_t field_count, const std::vector<std::string>& values);

// The first line of an existing log is read from at most this many bytes
// (a longer line is compared, and quoted, as its first 4095 bytes).
inline constexpr std::size_t kEventLogHeaderReadBytes = 4095;

// What opening a log makes of the file's first bytes.
enum class HeaderVerdict {
  Write,   // the file is empty: the header goes first
  Keep,    // the file starts with the expected header: rows are appended
  Refuse,  // another first line: the file is left as it is
};

struct HeaderDecision {
  HeaderVerdict verdict = HeaderVerdict::Write;
  bool newline_first = false;  // Keep: the last line lacks its line feed, so one goes first
  std::string first_line;      // Refuse: the line found, CR and LF at its end removed
};

// `start`: the file's first bytes (at most kEventLogHeaderReadBytes are
// looked at; empty for an empty file); `last_byte`: the file's last byte.
HeaderDecision decide_event_log_header(std::string_view start, char last_byte,
                                       const std::string& expected_header);

// The log file and what every row carries. Not locked by itself: a log that
// more than one thread writes lives in a SharedEventLog.
//
// Every record (the header, each row) reaches the file whole, from one
// write(), or not at all. A row that cannot be written is counted and the
// first such failure is said once on `errors`: "error: cannot write logging
// file <path>: <reason>". Rows after it are still tried.
struct EventLog {
  int fd = -1;  // open for appending; -1 before open and after shutdown
  std::string path;
  std::string app_name;
  std::vector<std::string> field_names;
  bool closed = true;  // false only between a successful open and the shutdown row
  int failed_rows = 0;
  std::FILE* errors = stderr;      // where the first failed row is said
  WriteCall write_call = ::write;  // the write() every record goes through

  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  // Writes the shutdown row if the log is still open.
  ~EventLog();

  // Opens `path` for appending, creating missing directories. Only a regular
  // file is a log: the last path component is never followed when it is a
  // symbolic link, and a FIFO, device or directory there is refused; the open
  // never blocks. While it holds an exclusive flock on the file it reads the
  // start of the file and decides (decide_event_log_header): a missing or
  // empty file gets the header, so of several runs starting on a new file
  // exactly one writes it; a file with the expected header (trailing CR/LF
  // ignored) is appended to; another first line refuses the file and leaves
  // it untouched. On false `error_out` says why:
  //   "logging file <path> exists with different header '<line>', expected
  //    '<header>'; refusing to append/truncate"
  //   "cannot open logging file <path>: <reason>" (the system's text, "is a
  //    symbolic link" or "not a regular file")
  //   "cannot write logging file <path>: <reason>" (the header did not fit;
  //    a file this call made is then removed again)
  // and no directory this call made is left behind.
  bool open(const std::string& path, const std::string& app_name,
            const std::vector<std::string>& field_names, std::string& error_out);
  // Appends one row; nothing when no file is open. False when the row could
  // not be written (it is then counted, see above).
  bool write_row(const std::vector<std::string>& values, const std::string& event,
                 std::time_t now = std::time(nullptr));
  // The "shutdown" row with empty values (tried even after failed rows), then
  // the file is closed. At most once per open.
  void shut_down(std::time_t now = std::time(nullptr));
};

// An event log written by several threads (the sampling thread's rows, the
// shutdown row of whoever ends the run first) with the lock every access
// takes. The lock is declared first, so it is destroyed after the log; the
// destructor writes the shutdown row under it while both still exist.
struct SharedEventLog {
  std::mutex mutex;  // plain, not recursive
  EventLog log;

  SharedEventLog() = default;
  ~SharedEventLog();
};

// The shutdown row of `shared.log`, under its lock; only the first of any
// number of calls, from any threads, writes it.
void write_shutdown_row(SharedEventLog& shared);

// Makes write_shutdown_row(shared) an exit hook (std::atexit), so a run that
// ends through exit() or a return from main ends its log. The hook reaches
// `shared` through one process-wide pointer: `shared` must live until the
// process ends. Registered once; a later call only changes the log it ends.
void write_shutdown_row_at_exit(SharedEventLog& shared);
