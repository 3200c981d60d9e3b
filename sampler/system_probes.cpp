#include "sampler/system_probes.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "sensors/sensor_scan.h"
#include "sensors/sensor_selection.h"

namespace {

// One "%ld" from the first line of `path`; false when the file cannot be
// opened or does not start with a number.
bool read_long(const std::string& path, long& value) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  const bool ok = std::fscanf(file, "%ld", &value) == 1;
  std::fclose(file);
  return ok;
}

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The hottest thermal zone that counts (sensor_scan: the same reader, rules
// and HEATLOG_SENSORS choice as a reading; a pattern that only names
// hardware-monitor inputs just chooses no zone here), in millidegrees, of
// those at 0 or above. Reads are bounded as the window's are, so a zone that
// does not answer only leaves itself out of the row.
std::string max_thermal_zone(const std::string& sysfs_root) {
  SensorScanRequest request;
  request.sysfs_root = sysfs_root;
  request.selection = sensor_selection_from_environment();
  request.deadlines = kWindowSensorDeadlines;
  request.classes = SensorClasses::ZonesOnly;
  request.names_needed = false;
  const SensorScan scan = scan_sensors(request);
  if (scan.hottest < 0) return {};
  const long hottest = scan.sources[static_cast<std::size_t>(scan.hottest)].millidegrees;
  return hottest >= 0 ? std::to_string(hottest) : std::string();
}

std::string first_battery_capacity(const std::string& sysfs_root) {
  const std::string base = sysfs_root + "/class/power_supply/";
  DIR* directory = opendir(base.c_str());
  if (directory == nullptr) return {};
  std::string result;
  while (const dirent* entry = readdir(directory)) {
    if (!starts_with(entry->d_name, "BAT")) continue;
    long value = 0;
    if (read_long(base + entry->d_name + "/capacity", value)) {
      result = std::to_string(value);
      break;
    }
  }
  closedir(directory);
  return result;
}

}  // namespace

std::vector<std::string> sample_system_probes(const std::string& sysfs_root) {
  return {max_thermal_zone(sysfs_root), first_battery_capacity(sysfs_root)};
}
