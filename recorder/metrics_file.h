// The readings in the Prometheus text exposition format, for the node
// exporter's textfile collector: one gauge per counted sensor and the hottest,
// in a file replaced whole at every run, so the collector never reads half
// of one.
#pragma once

#include <string>

#include "sensors/sensor_scan.h"

// The two gauges with their HELP and TYPE lines:
//   heatlog_temperature_celsius{sensor="NAME"} VALUE   per counted source
//   heatlog_hottest_celsius VALUE                      as logged (one decimal)
// With no counted source both are there without a sample, so a value from an
// earlier run does not linger.
std::string metrics_text(const SensorScan& scan);

// Writes `text` to a new file in the directory of `path` (missing
// directories are made first) and renames it over `path`
// (begin_file_replacement: only a regular file or nothing is replaced).
// False with the errno in `error`; the old file is then left as it was, and
// the directories this call made are taken away again.
bool replace_metrics_file(const std::string& path, const std::string& text, int& error);
