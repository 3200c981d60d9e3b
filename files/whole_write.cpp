/*
 * Each pass trims from the front of `bytes` what write() took, so an empty view succeeds without
 * any call.
 */
#include "files/whole_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

bool write_all(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
