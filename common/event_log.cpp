#include "common/event_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/parent_directories.h"

namespace {

// True when the file at `path` is not empty and its last byte is not a newline
// (a row cut short by a crash, or a header written without one).
bool ends_without_newline(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool unterminated = false;
  if (std::fseek(file, -1, SEEK_END) == 0) unterminated = std::fgetc(file) != '\n';
  std::fclose(file);
  return unterminated;
}

// The log the exit hook ends. An exit hook gets no arguments, so this is the
// one way it reaches the run's log; set before the hook is registered.
SharedEventLog* exit_hook_log = nullptr;

void write_shutdown_row_of_exit_hook_log() {
  if (exit_hook_log != nullptr) write_shutdown_row(*exit_hook_log);
}

}  // namespace

const std::vector<std::string>& sampled_field_names() {
  static const std::vector<std::string> names = {"max_temp_millic", "battery_percent"};
  return names;
}

std::string event_log_header(const std::vector<std::string>& field_names) {
  std::string header = "timestamp,app,event";
  for (const std::string& name : field_names) header += "," + name;
  return header;
}

std::string format_event_row(std::time_t now, const std::string& app_name,
                             const std::string& event, std::size_t field_count,
                             const std::vector<std::string>& values) {
  std::tm utc{};
  char stamp[32] = "";
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string row = std::string(stamp) + "," + app_name + "," + event;
  for (std::size_t i = 0; i < field_count; ++i) {
    row += ',';
    if (i < values.size()) row += values[i];
  }
  row += '\n';
  return row;
}

EventLog::~EventLog() { shut_down(); }

bool EventLog::open(const std::string& path, const std::string& app, const std::vector<std::string>& fields,
                    std::string& error_out) {
  app_name = app;
  field_names = fields;
  make_parent_directories(path);
  const std::string expected = event_log_header(field_names);

  bool header_present = false;
  if (std::FILE* existing = std::fopen(path.c_str(), "r")) {
    char line[4096];
    if (std::fgets(line, sizeof line, existing) != nullptr) {
      std::size_t length = std::strlen(line);
      while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
      if (expected != line) {
        std::fclose(existing);
        error_out = "logging file " + path + " exists with different header '" + line +
                    "', expected '" + expected + "'; refusing to append/truncate";
        return false;
      }
      header_present = true;
    }
    std::fclose(existing);
  }
  // Appending after a last line without its newline would glue the first new
  // row onto it.
  const bool needs_newline = header_present && ends_without_newline(path);

  file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    error_out = "cannot open logging file " + path + ": " + std::strerror(errno);
    return false;
  }
  closed = false;
  if (needs_newline) std::fputc('\n', file);
  if (!header_present) {
    std::fputs(expected.c_str(), file);
    std::fputc('\n', file);
  }
  std::fflush(file);
  return true;
}

void EventLog::write_row(const std::vector<std::string>& values, const std::string& event,
                         std::time_t now) {
  if (file == nullptr) return;
  const std::string row = format_event_row(now, app_name, event, field_names.size(), values);
  std::fwrite(row.data(), 1, row.size(), file);
  std::fflush(file);
}

void EventLog::shut_down(std::time_t now) {
  if (file == nullptr || closed) return;
  write_row({}, "shutdown", now);
  std::fclose(file);
  file = nullptr;
  closed = true;
}

SharedEventLog::~SharedEventLog() { write_shutdown_row(*this); }

void write_shutdown_row(SharedEventLog& shared) {
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.log.shut_down();
}

void write_shutdown_row_at_exit(SharedEventLog& shared) {
  static bool registered = false;
  exit_hook_log = &shared;
  if (!registered) registered = std::atexit(write_shutdown_row_of_exit_hook_log) == 0;
}
