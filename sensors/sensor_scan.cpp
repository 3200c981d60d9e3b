#include "sensors/sensor_scan.h"

#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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

double read_max_temperature(const std::string& sysfs_root) {
  double best = kSensorFloorCelsius;
  take_hottest(sysfs_root + "/class/thermal/thermal_zone*/temp", best);
  take_hottest(sysfs_root + "/class/hwmon/hwmon*/temp*_input", best);
  return best;
}
