// Appending a record (a CSV row, a header line) to a file so that it lands
// whole or not at all: one write() on an O_APPEND descriptor, and a write the
// file system cut short (a full disk, a file size limit) is taken back again.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string_view>

// The write() a record goes through; tests hand in one that falls short.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);

struct WholeAppend {
  bool written = false;
  int error = 0;  // errno of the failure; 0 for a write cut short without one
};

// Appends `record` to `fd` (opened with O_APPEND) in one write(). When only a
// part goes out, the rest is offered once more, mostly to learn the reason
// (should the space have come back meanwhile and the rest gone out right
// behind the first part, the record is whole after all). Otherwise the file is
// cut back to where the record began, but only while it still ends with this
// record's bytes: a caller holding an exclusive lock on the file is sure of
// that; without the lock a record another writer appended in the meantime is
// never cut off, and the torn part then stays. EINTR is retried.
WholeAppend append_whole(int fd, std::string_view record, WriteCall write_call = ::write);

// The reason of a failed append for a message: the system's text for the
// error, or "write cut short" when the write fell short without one.
const char* whole_append_reason(const WholeAppend& result);
