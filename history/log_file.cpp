#include "history/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/parent_directories.h"
#include "files/whole_append.h"

namespace {

int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A path that open() would take as a different one (cut at a NUL byte) or
// that does not fit the path buffers is refused before anything is touched.
int path_refusal(const std::string& path) {
  if (path.size() > kMaxLogPathBytes) return ENAMETOOLONG;
  if (path.find('\0') != std::string::npos) return EINVAL;
  return 0;
}

// True when the file behind the write-only descriptor (described by
// `written`, `size` bytes long) ends in something other than a line feed.
// The last byte is read through a second descriptor on the same path, used
// only when it reaches the very same file; anything uncertain counts as a
// clean end, so a line feed is never added on a guess.
bool ends_mid_line(const std::string& path, const struct stat& written, off_t size) {
  if (size <= 0) return false;
  int fd = open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat info {};
  char last = '\n';
  if (fstat(fd, &info) == 0 && info.st_dev == written.st_dev && info.st_ino == written.st_ino) {
    ssize_t n;
    do {
      n = pread(fd, &last, 1, size - 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) last = '\n';
  }
  close(fd);
  return last != '\n';
}

// How often a writer opens the log afresh when the file it opened was taken
// away before it got the lock (a writer that had just created it failed and
// removed it again).
constexpr int kOpenAttempts = 4;

// Opens the log for appending, creating it when it is missing; `created`
// tells whether this call made the file, so that a write failing on it can
// take it away again. A dangling symbolic link at the path is followed and
// its target made, as O_CREAT does, but never counted as made here.
int open_for_append(const std::string& path, bool& created) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
  created = false;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = open_retrying(path.c_str(), kFlags, 0);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open_retrying(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return open_retrying(path.c_str(), kFlags | O_CREAT, 0666);
}

// True when `path` still leads to the file described by `info`.
bool still_at_path(const std::string& path, const struct stat& info) {
  struct stat now {};
  return stat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino;
}

// Takes the lock on the open log, checks it is still the file at `path` and
// appends `lines`, setting `result`. A log this run `created` that stays
// empty because the write failed is removed again, still under the lock. False
// (with `fd` closed) when the file is no longer at the path: the caller opens
// it afresh.
bool append_locked(int fd, const std::string& path, std::string_view lines, bool created,
                   AppendResult& result) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    result = {AppendOutcome::CannotOpen, errno};
    return true;
  }
  if (!S_ISREG(info.st_mode)) {
    result = {AppendOutcome::NotRegularFile, 0};
    return true;
  }
  // Every heatlog writer holds the lock while it looks at the end of the
  // file, writes, and possibly cuts its write back, so none of them cuts off
  // a line another one has just added. A file system without locks still
  // gets whole lines from the single O_APPEND write.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  if (!still_at_path(path, info)) {
    close(fd);
    return false;
  }
  if (fstat(fd, &info) != 0) info.st_size = 0;

  std::string text;
  text.reserve(lines.size() + 1);
  if (ends_mid_line(path, info, info.st_size)) text.push_back('\n');
  text.append(lines);
  // The lock is held, so a short write is always cut back whole.
  const WholeAppend written = append_whole(fd, text);
  result = {written.written ? AppendOutcome::Appended : AppendOutcome::CannotWrite, written.error};
  if (!written.written && created && fstat(fd, &info) == 0 && info.st_size == 0 &&
      still_at_path(path, info)) {
    unlink(path.c_str());
  }
  return true;
}

}  // namespace

LogReadOpen open_log_for_reading(const std::string& path) {
  LogReadOpen opened;
  if (int refusal = path_refusal(path)) {
    opened.source = {LogOpenStatus::CannotOpen, refusal, {}};
    return opened;
  }
  int fd = open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    const bool missing = error == ENOENT || error == ENOTDIR;
    opened.source = {missing ? LogOpenStatus::Missing : LogOpenStatus::CannotOpen, error, {}};
    return opened;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    opened.source = {LogOpenStatus::CannotOpen, error, {}};
    return opened;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    opened.source = {LogOpenStatus::NotRegularFile, 0, {}};
    return opened;
  }
  opened.fd = fd;
  const std::int64_t modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  opened.source = {
      LogOpenStatus::Opened,
      0,
      {info.st_dev, info.st_ino, static_cast<std::uint64_t>(info.st_size), modified_ns}};
  return opened;
}

AppendResult append_history_lines(const std::string& path, std::string_view lines) {
  if (int refusal = path_refusal(path)) return {AppendOutcome::CannotOpen, refusal};
  const MadeDirectories made = make_parent_directories(path);
  AppendResult result{AppendOutcome::CannotOpen, 0};
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    bool created = false;
    const int fd = open_for_append(path, created);
    if (fd < 0) {
      result = {AppendOutcome::CannotOpen, errno};
      break;
    }
    if (!append_locked(fd, path, lines, created, result)) {
      result = {AppendOutcome::CannotOpen, ENOENT};  // the log went away: open it afresh
      continue;
    }
    if (close(fd) != 0) {
      const int error = errno;
      if (error != EINTR && result.outcome == AppendOutcome::Appended) {
        result = {AppendOutcome::CannotWrite, error};
      }
    }
    break;
  }
  if (result.outcome != AppendOutcome::Appended) remove_made_directories(made);
  return result;
}

std::string append_failure_line(const std::string& path, const AppendResult& result,
                                const std::string& program) {
  switch (result.outcome) {
    case AppendOutcome::Appended:
    case AppendOutcome::NoSensor:
      return {};
    case AppendOutcome::CannotOpen:
      return program + ": cannot open " + path + " for append\n";
    case AppendOutcome::NotRegularFile:
      return not_regular_file_line(path, program);
    case AppendOutcome::CannotWrite:
      return program + ": cannot write " + path + ": " +
             whole_append_reason({false, result.error}) + "\n";
  }
  return {};
}

std::string not_regular_file_line(const std::string& path, const std::string& program) {
  return program + ": " + path + " is not a regular file\n";
}
