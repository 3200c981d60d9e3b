// The CSV event log of --logging: its header and rows, the log file, and the
// shared record through which the sampling thread and the exit hook write it.
#pragma once

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

// The application name in the second column and the sampled columns, in order.
inline constexpr const char* kEventLogAppName = "heatlog";
const std::vector<std::string>& sampled_field_names();

// "timestamp,app,event" followed by "," + name for each field (no newline).
std::string event_log_header(const std::vector<std::string>& field_names);

// One row with its newline: the UTC time `now` as 2026-12-21T03:15:00Z, the
// app name, the event, then one value per field; missing values are empty.
std::string format_event_row(std::time_t now, const std::string& app_name,
                             const std::string& event, std::size_t field_count,
                             const std::vector<std::string>& values);

// The log file and what every row carries. Not locked by itself: a log that
// more than one thread writes lives in a SharedEventLog.
struct EventLog {
  std::FILE* file = nullptr;  // open for appending; none before open and after shutdown
  std::string app_name;
  std::vector<std::string> field_names;
  bool closed = true;  // false only between a successful open and the shutdown row

  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  // Writes the shutdown row if the log is still open.
  ~EventLog();

  // Opens `path` for appending, creating missing directories. An existing file
  // must start with the expected header (trailing CR/LF ignored); a different
  // first line refuses the file and leaves it untouched. A missing or empty
  // file gets the header. On false `error_out` says why.
  bool open(const std::string& path, const std::string& app_name,
            const std::vector<std::string>& field_names, std::string& error_out);
  // Appends one row and flushes it; nothing when no file is open. Write errors
  // are not reported: there is nobody to tell while the window runs, and the
  // next row tries again.
  void write_row(const std::vector<std::string>& values, const std::string& event,
                 std::time_t now = std::time(nullptr));
  // The "shutdown" row with empty values, then the file is closed. At most once
  // per open.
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
