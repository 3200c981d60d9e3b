/*
 * Scans two sysfs class directories by entry name and returns the highest thermal reading and one
 * battery capacity as decimal text. A probe that finds nothing readable yields an empty string, so
 * the other value still gets through.
 */
#include "common/system_probes.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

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

std::string max_thermal_zone(const std::string& sysfs_root) {
  const std::string base = sysfs_root + "/class/thermal/";
  DIR* directory = opendir(base.c_str());
  if (directory == nullptr) return {};
  // -1 stands for no reading, so negative values are dropped: -5000 and 0 give "0", -5000 alone
  // gives an empty string.
  long best = -1;
  while (const dirent* entry = readdir(directory)) {
    if (!starts_with(entry->d_name, "thermal_zone")) continue;
    long value = 0;
    if (read_long(base + entry->d_name + "/temp", value) && value > best) best = value;
  }
  closedir(directory);
  return best >= 0 ? std::to_string(best) : std::string();
}

std::string first_battery_capacity(const std::string& sysfs_root) {
  const std::string base = sysfs_root + "/class/power_supply/";
  DIR* directory = opendir(base.c_str());
  if (directory == nullptr) return {};
  std::string result;
  while (const dirent* entry = readdir(directory)) {
    if (!starts_with(entry->d_name, "BAT")) continue;
    long value = 0;
    // An unreadable battery is passed over; readdir order is unsorted, so BAT1 may win over BAT0.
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
  // Values are matched to columns by position, so this order must follow sampled_field_names.
  return {max_thermal_zone(sysfs_root), first_battery_capacity(sysfs_root)};
}

