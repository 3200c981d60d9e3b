/*
 * Appends lines of time and temperature to a log, taken from the hottest sensor under the sysfs
 * root or from a formula. append_readings builds the complete text in memory, then finish_log
 * writes it and closes the descriptor that open_log gave, whether or not the write succeeds. Real
 * readings are taken before any directory or file is created, so a run that finds no sensor leaves
 * the disk as it was.
 */
#include "app/readings.h"

#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/history_log.h"
#include "common/parent_directories.h"

namespace {

// Start value of the search for the maximum and also its "nothing found" result, so a sensor at
// exactly this value counts as none.
constexpr double kFloorCelsius = -273.0;

// Reads the one decimal integer (millidegrees) a sensor file holds.
bool read_millidegrees(const char* path, long& value) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[64];
  ssize_t got;
  do {
    got = read(fd, text, sizeof text - 1);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  // Skips the whitespace strtol would skip itself, so the digit check below looks at the character
  // strtol will start from and rejects text without a number, for which strtol would give 0.
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
  if (*digits < '0' || *digits > '9') return false;
  value = std::strtol(p, nullptr, 10);
  return true;
}

// Raises `best` to the hottest file matching the pattern and never lowers it, so several patterns
// can share one maximum. Unreadable files are skipped and a pattern without matches changes
// nothing.
void take_hottest(const std::string& pattern, double& best) {
  glob_t found{};
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      long millidegrees = 0;
      if (!read_millidegrees(found.gl_pathv[i], millidegrees)) continue;
      double celsius = static_cast<double>(millidegrees) / 1000.0;
      if (celsius > best) best = celsius;
    }
  }
  globfree(&found);
}

int open_for_append(const std::string& path, AppendOpen mode) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  mode_t permissions = 0666;
  if (mode == AppendOpen::CreateExclusive) {
    flags |= O_EXCL | O_NOFOLLOW;
    permissions = 0600;
  }
  int fd;
  do {
    fd = open(path.c_str(), flags, permissions);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all of `text` with one append; a short or failed write is an error.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A partial write moves `done` on and the loop sends the rest.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void append_line(std::string& text, std::int64_t time, double temp_c) {
  char line[400];
  int n = std::snprintf(line, sizeof line, "%ld %.1f\n", static_cast<long>(time), temp_c);
  if (n <= 0) return;
  std::size_t length = static_cast<std::size_t>(n);
  text.append(line, length < sizeof line ? length : sizeof line - 1);
}

// Opens the log for appending; reports a failure on env.err and gives -1.
int open_log(const std::string& path, const ReadingEnv& env) {
  int fd = open_for_append(path, env.open_mode);
  if (fd < 0) {
    std::fprintf(env.err, "heatlog: cannot open %s for append\n", path.c_str());
    std::fflush(env.err);
  }
  return fd;
}

// Writes `lines` in one append and closes the log. A failed or short write is
// reported on env.err and gives 1, so it is never taken for success.
int finish_log(int fd, const std::string& path, const ReadingEnv& env, const std::string& lines) {
  bool written = write_all(fd, lines);
  // A close can report a write error that the write itself did not; an interrupted one is not
  // counted as a failure.
  if (close(fd) != 0 && errno != EINTR) written = false;
  if (written) return 0;
  std::fprintf(env.err, "heatlog: cannot write to %s\n", path.c_str());
  std::fflush(env.err);
  std::fflush(env.out);
  return 1;
}

}  // namespace

std::int64_t system_clock_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// For i = 3 this is 45 + (21 mod 11) + 0.5 * 3 = 45 + 10 + 1.5 = 56.5. The widening to long long
// keeps 7 * n from overflowing for a large i.
double mock_temperature(int i) {
  long long n = i;
  return 45.0 + static_cast<double>((7 * n) % 11) + 0.5 * static_cast<double>(n % 6);
}

double read_max_temperature(const std::string& sysfs_root) {
  double best = kFloorCelsius;
  take_hottest(sysfs_root + "/class/thermal/thermal_zone*/temp", best);
  take_hottest(sysfs_root + "/class/hwmon/hwmon*/temp*_input", best);
  return best;
}

int append_readings(const std::string& path, bool mock, int count, const ReadingEnv& env) {
  if (mock) {
    make_parent_directories(path);
    int fd = open_log(path, env);
    if (fd < 0) return 1;
    std::int64_t now = env.clock();
    std::string lines;
    for (int i = 0; i < count; ++i) {
      // With now = 1000 and count = 3 the times are 820, 880 and 940: oldest first, the last one
      // minute before now.
      std::int64_t time = now - 60 * static_cast<std::int64_t>(count) + 60 * static_cast<std::int64_t>(i);
      append_line(lines, time, mock_temperature(i));
    }
    // All lines go out in one append, so a reader never sees half a run.
    if (finish_log(fd, path, env, lines) != 0) return 1;
    std::fprintf(env.out, "heatlog: logged %d mock readings to %s\n", count, path.c_str());
    std::fflush(env.out);
    return 0;
  }

  double best = read_max_temperature(env.sysfs_root);
  if (!(best > kFloorCelsius)) {
    std::fputs("heatlog: no temperature sensor found; nothing logged\n", env.out);
    std::fflush(env.out);
    return 0;
  }
  make_parent_directories(path);
  int fd = open_log(path, env);
  if (fd < 0) return 1;
  std::string line;
  append_line(line, env.clock(), best);
  if (finish_log(fd, path, env, line) != 0) return 1;
  std::fprintf(env.out, "heatlog: logged %.1f C to %s\n", best, path.c_str());
  std::fflush(env.out);
  return 0;
}
