#include "sensors/sensor_report.h"

#include <cstdio>

namespace {

std::string list_line(const std::string& value, const char* status, const std::string& name) {
  char columns[64];
  std::snprintf(columns, sizeof columns, "%8s  %-12s ", value.c_str(), status);
  return columns + name + "\n";
}

std::string degrees(long millidegrees) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(millidegrees) / 1000.0);
  return text;
}

}  // namespace

std::string sensor_list_text(const SensorScan& scan) {
  std::string text = list_line("VALUE", "STATUS", "SENSOR");
  for (const SensorSource& source : scan.sources) {
    text += list_line(source.has_value ? degrees(source.millidegrees) : "-",
                      sensor_status_word(source.status), source.name);
  }
  if (scan.hottest >= 0) {
    const SensorSource& hottest = scan.sources[static_cast<std::size_t>(scan.hottest)];
    text += list_line(degrees(hottest.millidegrees), "hottest", hottest.name);
  } else {
    text += list_line("-", "hottest", "(none counted)");
  }
  return text;
}

std::string sensor_choice_errors(const SensorScan& scan, const std::string& program) {
  std::string text;
  for (const std::string& pattern : scan.unmatched_patterns) {
    text += program + ": HEATLOG_SENSORS: no sensor matches '" + pattern + "'\n";
  }
  return text;
}

std::string slow_sensor_warnings(const SensorScan& scan, const std::string& program) {
  std::string text;
  for (const std::string& directory : scan.slow_directories) {
    text += program + ": " + directory + " did not answer in time; its sensors were skipped\n";
  }
  for (const SensorSource& source : scan.sources) {
    if (source.status == SensorStatus::Slow) {
      text += program + ": sensor '" + source.name + "' (" + source.path +
              ") did not answer in time; skipped\n";
    }
  }
  return text;
}
