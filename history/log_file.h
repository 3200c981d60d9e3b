// The history log as a file on disk: opening it for reading without ever
// blocking, and the one writer through which every history line is appended
// (the recorder and "Log + graph"; the scratch logs of the example data and
// the self-test are written whole by scratch_logs).
//
// Only regular files are logs. A FIFO, a device or a directory at the path is
// refused, so "HEATLOG_LOG=/dev/zero" or a named pipe can neither hang a
// reader nor swallow readings.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest log path accepted, in bytes. Paths are kept in 1024-byte
// buffers; a longer one is refused as a file that cannot be opened, never cut
// short into the name of some other file.
inline constexpr std::size_t kMaxLogPathBytes = 1023;

// Which file was read and how much of it: what a reader following a log
// needs to tell growth from truncation or replacement.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;        // bytes of the file that were considered
  std::int64_t modified_ns = 0;  // its modification time, in nanoseconds
};

enum class LogOpenStatus {
  Opened,
  Missing,         // no such file (or a path component is no directory)
  CannotOpen,      // any other failure of open, a path that is too long included
  NotRegularFile,  // a FIFO, device, directory or socket: refused
};

// What opening a log for reading found.
struct LogSource {
  LogOpenStatus status = LogOpenStatus::Missing;
  int error = 0;        // errno behind Missing and CannotOpen
  FileIdentity file{};  // when Opened
};

struct LogReadOpen {
  int fd = -1;  // open when source.status is Opened; the caller closes it
  LogSource source;
};

// Opens a log with O_RDONLY|O_NONBLOCK|O_CLOEXEC, then fstat: a descriptor
// is handed out only for a regular file. Prints nothing.
LogReadOpen open_log_for_reading(const std::string& path);

// How an append ended.
enum class AppendOutcome {
  Appended,
  NoSensor,        // a real reading found no sensor: nothing was written
  CannotOpen,      // the log (or its directory) could not be opened or created
  NotRegularFile,  // something other than a regular file is at the path
  CannotWrite,     // the write failed or fell short; the file was cut back
};

struct AppendResult {
  AppendOutcome outcome = AppendOutcome::Appended;
  int error = 0;  // errno behind CannotOpen and CannotWrite
};

// Appends `lines` (whole lines, each ending in "\n") to the log at `path`,
// creating its missing parent directories first. The lines go out in one
// write() on a descriptor opened O_WRONLY|O_APPEND|O_CREAT|O_CLOEXEC|
// O_NONBLOCK, mode 0666 before the umask (an existing log, or a symbolic link
// to one, is appended to, never truncated), so writers running at the same
// time never glue or split lines.
// When the file's last byte is not a line feed (a line torn by someone else),
// a line feed is put in front of the lines in the same write. A failed or
// short write is undone: the file is cut back to where the write began, and
// a log this call created is removed again, with the directories it made for
// it, so a full disk leaves no empty log behind.
// Prints nothing; append_failure_line says what went wrong.
AppendResult append_history_lines(const std::string& path, std::string_view lines);

// The standard-error line for a failed append, ending in "\n", after the
// name of the program that says it (`program`: "heatlog" for the window,
// "heatlog-record" for the recorder):
//   CannotOpen      "heatlog: cannot open <path> for append"
//   NotRegularFile  "heatlog: <path> is not a regular file"
//   CannotWrite     "heatlog: cannot write <path>: <reason>"
// Empty for Appended and NoSensor.
std::string append_failure_line(const std::string& path, const AppendResult& result,
                                const std::string& program = "heatlog");

// "heatlog: <path> is not a regular file\n", said by readers that refuse one.
std::string not_regular_file_line(const std::string& path, const std::string& program = "heatlog");
