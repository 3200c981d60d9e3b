// Writing a buffer out in full to a file of one's own (a fresh temporary
// file): write() is called again after a short write or an interrupted one,
// until every byte is out or a write fails.
#pragma once

#include <string_view>

// True when all of `bytes` went to `fd`; else false with `error` (an errno
// value, EIO for a write that took nothing without saying why).
bool write_all(int fd, std::string_view bytes, int& error);
