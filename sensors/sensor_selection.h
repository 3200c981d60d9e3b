// Choosing sensors by name: HEATLOG_SENSORS holds comma-separated glob(7)
// patterns over the names; a pattern that starts with '!' excludes. With no
// pattern every source is chosen; with only excluding ones every source they
// do not match; otherwise a source is chosen when an including pattern
// matches it and no excluding one does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SensorPattern {
  std::string text;  // as written, '!' included: what a message names
  std::string glob;  // the pattern proper
  bool excludes = false;
};

struct SensorSelection {
  std::vector<SensorPattern> patterns;
};

// The patterns of `text`: split at commas, white space around each dropped,
// empty ones left out (so an empty text chooses every source).
SensorSelection parse_sensor_selection(std::string_view text);

// The selection in HEATLOG_SENSORS; every source when it is unset or empty.
SensorSelection sensor_selection_from_environment();

// Whether the pattern matches the whole name. '*' and '?' match '/' too, so
// "coretemp*" matches every "coretemp/..." input.
bool sensor_pattern_matches(const SensorPattern& pattern, const std::string& name);

bool sensor_chosen(const SensorSelection& selection, const std::string& name);
