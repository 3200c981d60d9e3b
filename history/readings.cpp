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

// Reads the one decimal integer (millidegrees) a sensor file holds.
bool read_millidegrees(const char* path, long& value) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char text[64];
  ssize_t got;
  do {
    got = read(fd, text, sizeof text - 1);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
  if (*digits < '0' || *digits > '9') return false;
  value = std::strtol(p, nullptr, 10);
  return true;
}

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

}  // namespace

std::int64_t system_clock_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

double mock_temperature(int i) {
  long long n = i;
  return 45.0 + static_cast<double>((7 * n) % 11) + 0.5 * static_cast<double>(n % 6);
}

std::string mock_history_lines(int count, std::int64_t now) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    const std::int64_t time =
        now - 60 * static_cast<std::int64_t>(count) + 60 * static_cast<std::int64_t>(i);
    lines += history_line(time, mock_temperature(i));
  }
  return lines;
}

double read_max_temperature(const std::string& sysfs_root) {
  double best = kSensorFloorCelsius;
  take_hottest(sysfs_root + "/class/thermal/thermal_zone*/temp", best);
  take_hottest(sysfs_root + "/class/hwmon/hwmon*/temp*_input", best);
  return best;
}

AppendOutcome append_readings(const std::string& path, bool mock, int count,
                              const ReadingEnv& env) {
  std::string lines;
  double best = kSensorFloorCelsius;
  if (mock) {
    lines = mock_history_lines(count, env.clock());
  } else {
    best = read_max_temperature(env.sysfs_root);
    if (!(best > kSensorFloorCelsius)) {
      std::fputs("heatlog: no temperature sensor found; nothing logged\n", env.out);
      std::fflush(env.out);
      return AppendOutcome::NoSensor;
    }
    // The time is taken after the sensors were read.
    lines = history_line(env.clock(), best);
  }

  // All lines go out in one append, so a reader never sees half a run.
  const AppendResult result = append_history_lines(path, lines);
  if (result.outcome != AppendOutcome::Appended) {
    std::fputs(append_failure_line(path, result).c_str(), env.err);
    std::fflush(env.err);
    std::fflush(env.out);
    return result.outcome;
  }
  if (mock) {
    std::fprintf(env.out, "heatlog: logged %d mock readings to %s\n", count, path.c_str());
  } else {
    std::fprintf(env.out, "heatlog: logged %.1f C to %s\n", best, path.c_str());
  }
  std::fflush(env.out);
  return AppendOutcome::Appended;
}
