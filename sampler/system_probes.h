// The system values the event log samples, read from the kernel's sysfs tree.
#pragma once

#include <string>
#include <vector>

// Current values of the sampled fields (sampled_field_names() order), read
// from the sysfs tree at `sysfs_root`: the largest thermal zone temperature in
// millidegrees among the zones that count as a reading's do (sensor_scan, with
// HEATLOG_SENSORS; readings below 0 do not count either), and the capacity of
// the first "BAT*" power supply in directory order. A value that cannot be
// read is the empty text. A zone that does not answer within a quarter of a
// second is left out.
std::vector<std::string> sample_system_probes(const std::string& sysfs_root = "/sys");
