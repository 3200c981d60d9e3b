#include "eventlog/event_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/parent_directories.h"

namespace {

int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t pread_retrying(int fd, char* data, std::size_t size, off_t offset) {
  ssize_t n;
  do {
    n = pread(fd, data, size, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Holds an exclusive flock on a descriptor for one scope. `wait` false only
// tries: a lock held elsewhere for long (any reader of the file may take
// one) must not stall the rows; without the lock a row is still written whole
// by its single write.
class FileLock {
 public:
  FileLock(int fd, bool wait) : fd_(fd) {
    int result;
    do {
      result = flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
  }
  ~FileLock() {
    if (held_) flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
  bool held_ = false;
};

// The reason an open of the log failed with `error`: the final component is
// never followed, so ELOOP there means a symbolic link.
std::string open_failure_reason(const std::string& path, int error) {
  struct stat info {};
  if (error == ELOOP && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    return "is a symbolic link";
  }
  return std::strerror(error);
}

// Opens the log for reading and appending: the header is checked through
// the same descriptor that appends, under one lock. O_NONBLOCK: a FIFO or a
// device never holds the open up; they are refused right after it. -1 with
// `error_out` when the file cannot be used.
// `created` tells whether this open made the file, so that a header that
// cannot be written takes it away again.
int open_log_file(const std::string& path, std::string& error_out, bool& created) {
  constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  created = false;
  int file = -1;
  for (int attempt = 0; attempt < 4 && file < 0; ++attempt) {
    file = open_retrying(path.c_str(), kFlags, 0);
    if (file >= 0 || errno != ENOENT) break;
    file = open_retrying(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    created = file >= 0;
    if (file < 0 && errno != EEXIST) break;
  }
  if (file < 0) {
    error_out = "cannot open logging file " + path + ": " + open_failure_reason(path, errno);
    return -1;
  }
  struct stat info {};
  if (fstat(file, &info) != 0) {
    error_out = "cannot open logging file " + path + ": " + std::strerror(errno);
    close(file);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    close(file);
    error_out = "cannot open logging file " + path + ": not a regular file";
    return -1;
  }
  return file;
}

// Makes the file start with `expected` under an exclusive lock: every run
// starting on this file decides in turn, so only the first of them finds it
// empty and writes the header. A file this run `created` whose header cannot
// be written is removed again. The failure message, or the empty text.
std::string settle_header(int file, const std::string& path, const std::string& expected,
                          WriteCall write_call, bool created) {
  FileLock lock(file, true);
  struct stat info {};
  if (fstat(file, &info) != 0) info.st_size = 0;
  // A run that made the file and could not write its header takes the file
  // away again while it holds the lock: a run that opened it meanwhile
  // finds it gone here, instead of writing its rows to a file no name leads
  // to.
  struct stat at_path {};
  if (stat(path.c_str(), &at_path) != 0 || at_path.st_dev != info.st_dev ||
      at_path.st_ino != info.st_ino) {
    return "cannot open logging file " + path + ": " + std::strerror(ENOENT);
  }
  // The file's start and its last byte. A file whose bytes cannot be read
  // is refused rather than taken for an empty one.
  std::string start;
  char last = '\n';
  if (info.st_size > 0) {
    start.resize(kEventLogHeaderReadBytes);
    errno = 0;
    const ssize_t got = pread_retrying(file, start.data(), start.size(), 0);
    if (got <= 0 || pread_retrying(file, &last, 1, info.st_size - 1) != 1) {
      return "cannot open logging file " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
    }
    start.resize(static_cast<std::size_t>(got));
  }

  const HeaderDecision decision = decide_event_log_header(start, last, expected);
  std::string record;
  switch (decision.verdict) {
    case HeaderVerdict::Refuse:
      return "logging file " + path + " exists with different header '" + decision.first_line +
             "', expected '" + expected + "'; refusing to append/truncate";
    case HeaderVerdict::Keep:
      // Appending after a last line without its newline would glue the first
      // new row onto it.
      if (decision.newline_first) record = "\n";
      break;
    case HeaderVerdict::Write:
      record = expected + "\n";
      break;
  }
  const WholeAppend written = append_whole(file, record, write_call);
  if (!written.written) {
    if (created && fstat(file, &info) == 0 && info.st_size == 0) unlink(path.c_str());
    return "cannot write logging file " + path + ": " + whole_append_reason(written);
  }
  return {};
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

std::string format_event_row(std::time_t now, const std::string& app_name, const std::string& event,
                             std::size_t field_count, const std::vector<std::string>& values) {
  std::tm utc{};
  char stamp[32] = "";
  if (gmtime_r(&now, &utc) != nullptr)
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string row = std::string(stamp) + "," + app_name + "," + event;
  for (std::size_t i = 0; i < field_count; ++i) {
    row += ',';
    if (i < values.size()) row += values[i];
  }
  row += '\n';
  return row;
}

HeaderDecision decide_event_log_header(std::string_view start, char last_byte,
                                       const std::string& expected_header) {
  HeaderDecision decision;
  if (start.empty()) return decision;  // Write
  start = start.substr(0, kEventLogHeaderReadBytes);
  std::string_view line = start.substr(0, start.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line != expected_header) {
    decision.verdict = HeaderVerdict::Refuse;
    decision.first_line = std::string(line);
    return decision;
  }
  decision.verdict = HeaderVerdict::Keep;
  decision.newline_first = last_byte != '\n';
  return decision;
}

EventLog::~EventLog() { shut_down(); }

bool EventLog::open(const std::string& log_path, const std::string& app,
                    const std::vector<std::string>& fields, std::string& error_out) {
  path = log_path;
  app_name = app;
  field_names = fields;
  const MadeDirectories made = make_parent_directories(path);
  bool created = false;
  const int file = open_log_file(path, error_out, created);
  if (file < 0) {
    remove_made_directories(made);
    return false;
  }
  const std::string failure =
      settle_header(file, path, event_log_header(field_names), write_call, created);
  if (!failure.empty()) {
    close(file);
    if (created) remove_made_directories(made);
    error_out = failure;
    return false;
  }
  fd = file;
  closed = false;
  return true;
}

bool EventLog::write_row(const std::vector<std::string>& values, const std::string& event,
                         std::time_t now) {
  if (fd < 0) return false;
  const std::string row = format_event_row(now, app_name, event, field_names.size(), values);
  WholeAppend written;
  {
    // The lock makes taking back a short write safe against another run
    // appending to the same log; it is only tried, never waited for.
    FileLock lock(fd, false);
    written = append_whole(fd, row, write_call);
  }
  if (written.written) return true;
  if (++failed_rows == 1) {
    std::fprintf(errors, "error: cannot write logging file %s: %s\n", path.c_str(),
                 whole_append_reason(written));
    std::fflush(errors);
  }
  return false;
}

void EventLog::shut_down(std::time_t now) {
  if (fd < 0 || closed) return;
  write_row({}, "shutdown", now);
  close(fd);
  fd = -1;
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
