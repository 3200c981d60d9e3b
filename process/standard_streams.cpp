#include "process/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int open_retrying(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool open_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (is_open(fd)) continue;
    // The lower ones are open by now, so open() gives exactly `fd`.
    const int opened = open_retrying("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

bool close_standard_output(const std::string& program, std::FILE* out, std::FILE* err) {
  errno = 0;
  // A write that failed before leaves the stream's error flag; the reason is
  // then the flush's again, or none when the stream dropped what it held.
  const bool failed_before = std::ferror(out) != 0;
  int reason = 0;
  if (std::fflush(out) != 0) reason = errno;
  const bool failed_before_close = failed_before || reason != 0;
  errno = 0;
  const bool closed = std::fclose(out) == 0;
  if (!closed && reason == 0) reason = errno;
  if (closed && !failed_before_close) return true;
  std::string line = program + ": cannot write to standard output";
  if (reason != 0) line += std::string(": ") + std::strerror(reason);
  line += "\n";
  std::fputs(line.c_str(), err);
  std::fflush(err);
  return false;
}
