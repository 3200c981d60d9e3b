// A system call that a signal may interrupt before it has done anything
// (open, fsync, mkdir, ...), made again until it is not interrupted.
#pragma once

#include <cerrno>

// `call()` again while it fails with EINTR; its last result.
template <typename Call>
int retry_on_eintr(Call call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}
