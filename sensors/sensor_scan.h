// Taking a temperature from the kernel's sensors: the hottest of every
// thermal zone and every hardware-monitor input under a sysfs root.
#pragma once

#include <string>

// A sensor value counts only when it is above this floor, in degrees.
inline constexpr double kSensorFloorCelsius = -273.0;

// The hottest sensor value in degrees under `sysfs_root`, or
// kSensorFloorCelsius when no sensor gave a value above that floor.
double read_max_temperature(const std::string& sysfs_root = "/sys");
