/*
 * Parses the sample count typed by the user and clears a scratch log's path for its next exclusive
 * creation.
 */
#include "app/scratch_logs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

int parse_sample_count(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  if (end == start) return kDefaultMockCount;
  // Clamping comes before the narrowing to int, so "99999999999" gives 512 and "-5" gives 1.
  return static_cast<int>(std::clamp(value, 1L, static_cast<long>(kMaxMockCount)));
}

void remove_scratch_log(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;  // missing is fine
  if (S_ISREG(info.st_mode)) (void)unlink(path.c_str());
}
