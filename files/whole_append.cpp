#include "files/whole_append.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

ssize_t write_retrying(WriteCall write_call, int fd, const char* data, std::size_t size) {
  ssize_t n;
  do {
    n = write_call(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

WholeAppend append_whole(int fd, std::string_view record, WriteCall write_call) {
  if (record.empty()) return {true, 0};
  const ssize_t n = write_retrying(write_call, fd, record.data(), record.size());
  if (n == static_cast<ssize_t>(record.size())) return {true, 0};
  if (n < 0) return {false, errno};

  // With O_APPEND the file offset now stands right after the bytes that went
  // out, so the record began n bytes before it.
  const off_t end = lseek(fd, 0, SEEK_CUR);
  const std::size_t written = static_cast<std::size_t>(n);
  const std::size_t missing = record.size() - written;
  const ssize_t rest = write_retrying(write_call, fd, record.data() + written, missing);
  const int reason = rest < 0 ? errno : 0;
  // The second offer lands right after the first part unless another writer
  // appended in between.
  off_t last_end = end;
  bool contiguous = end >= n;
  if (rest > 0) {
    last_end = lseek(fd, 0, SEEK_CUR);
    contiguous = contiguous && last_end == end + rest;
  }
  if (contiguous && static_cast<std::size_t>(rest > 0 ? rest : 0) == missing) {
    return {true, 0};  // the space came back in between: the record is whole after all
  }
  struct stat info {};
  if (contiguous && fstat(fd, &info) == 0 && info.st_size == last_end) {
    while (ftruncate(fd, end - n) != 0 && errno == EINTR) {
    }
  }
  return {false, reason};
}

const char* whole_append_reason(const WholeAppend& result) {
  return result.error != 0 ? std::strerror(result.error) : "write cut short";
}
