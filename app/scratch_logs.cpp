/*
 * Writes a log to a fresh temporary file, renames it over its final name and reads it back through
 * the descriptor still open from the writing. write_mock_scratch_log opens the directory and
 * generates the lines for that. The resulting ScratchLog takes over the directory and records the
 * file's device and inode, which remove_scratch_log later compares before it unlinks. The sample
 * count helpers parse the same text separately, one for the number and one for the note.
 */
#include "app/scratch_logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "files/retry_on_eintr.h"
#include "files/whole_write.h"

namespace {

void say(std::FILE* err, const std::string& line) {
  std::fputs(line.c_str(), err);
  std::fflush(err);
}

// "heatlog: <what> <path>: <the system's text for error>".
std::string failure_line(const char* what, const std::string& path, int error) {
  return std::string("heatlog: ") + what + " " + path + ": " + std::strerror(error) + "\n";
}

// A name for a new file in the directory, unlikely to be taken: the log's
// name after a dot, with the process id, a count and the clock's
// nanoseconds. O_EXCL guarantees that nothing is overwritten when it is.
std::string new_file_name(const std::string& name) {
  // Keeps names within one process apart even when the clock gives the same nanoseconds twice.
  // Process 4242 on its first call, 5000 ns into a second, gets
  // ".heatlog-mock.log.4242.1.000005000".
  static unsigned counter = 0;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld.%u.%09ld", static_cast<long>(getpid()), ++counter,
                static_cast<long>(now.tv_nsec));
  return "." + name + suffix;
}

}  // namespace

bool write_scratch_log(ScratchDir dir, const std::string& name, std::string_view lines,
                       ScratchLog& out, std::FILE* err) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = new_file_name(name);
    fd = retry_on_eintr([&] {
      // Opened for reading too, because the log is read back through this descriptor after the
      // rename.
      return openat(dir.fd(), temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    });
    // A taken name is worth another try with a new one; other errors would just repeat. After a
    // hundred taken names the line below reports EEXIST.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    say(err, failure_line("cannot create a scratch log in", dir.path(), errno));
    return false;
  }

  int error = 0;
  bool placed = write_all(fd, lines, error);
  if (!placed) {
    say(err, failure_line("cannot write", dir.file(temporary), error));
  } else if (renameat(dir.fd(), temporary.c_str(), dir.fd(), name.c_str()) != 0) {
    // The errno of renameat is saved before the message and the clean-up can change it.
    placed = false;
    error = errno;
    say(err, "heatlog: cannot put " + dir.file(name) + " in place: " + std::strerror(error) + "\n");
  }
  if (!placed) {
    (void)unlinkat(dir.fd(), temporary.c_str(), 0);
    close(fd);
    return false;
  }

  // Read back what this call wrote, through its own descriptor.
  struct stat info {};
  HistoryRead read;
  if (fstat(fd, &info) == 0) {
    // The size is taken after the write and bounds the read, so it covers the complete log.
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    read.source = {LogOpenStatus::Opened, 0, {info.st_dev, info.st_ino, size}};
    NewestReadings found = read_newest_readings(fd, size);
    read.readings = std::move(found.readings);
    read.unread_bytes = found.unread_bytes;
  } else {
    // The log is already in place, so the call still returns true; the caller learns of the
    // failure from the status and errno in out.read.
    read.source = {LogOpenStatus::CannotOpen, errno, {}};
  }
  close(fd);
  // The path is built from dir before dir is moved into out two lines down.
  out.path = dir.file(name);
  out.name = name;
  out.dir = std::move(dir);
  out.read = std::move(read);
  return true;
}

bool write_mock_scratch_log(const std::string& name, int count, const ScratchEnv& env,
                            ScratchLog& out) {
  ScratchDir dir = open_scratch_dir(env);
  if (!dir.is_open()) return false;
  if (!write_scratch_log(std::move(dir), name, mock_history_lines(count, env.clock()), out,
                         env.err)) {
    return false;
  }
  std::fprintf(env.out, "heatlog: logged %d mock readings to %s\n", count, out.path.c_str());
  std::fflush(env.out);
  return true;
}

void remove_scratch_log(const ScratchLog& log) {
  // Without an Opened status no device and inode were recorded, so there is nothing to compare and
  // the file stays.
  if (!log.dir.is_open() || log.read.source.status != LogOpenStatus::Opened) return;
  struct stat info {};
  // A symlink now under this name is examined itself, not its target, so it does not match the
  // file written.
  if (fstatat(log.dir.fd(), log.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (info.st_dev != log.read.source.file.device || info.st_ino != log.read.source.file.inode) {
    return;
  }
  (void)unlinkat(log.dir.fd(), log.name.c_str(), 0);
}

int parse_sample_count(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  if (end == start) return kDefaultMockCount;
  // Clamped while still a long, so a huge number cannot wrap in the cast to int: "0" gives 1,
  // "900" gives 512, and "12abc" gives 12.
  return static_cast<int>(std::clamp(value, 1L, static_cast<long>(kMaxMockCount)));
}

std::string sample_count_note(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  if (end == start) return {};
  // The number as typed, without what followed it.
  const std::string number(start, static_cast<std::size_t>(end - start));
  const int shown = parse_sample_count(text);
  if (value < 1) return "samples: " + number + " is below 1; showing " + std::to_string(shown);
  // strtol returns LONG_MAX with ERANGE for a number too large. One too far below zero gives
  // LONG_MIN and has already been answered by the test above.
  if (value > kMaxMockCount || errno == ERANGE) {
    return "samples: " + number + " is above " + std::to_string(kMaxMockCount) + "; showing " +
           std::to_string(shown);
  }
  return {};
}
