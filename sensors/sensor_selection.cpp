/*
 * Turns the text of HEATLOG_SENSORS into patterns and decides by them whether a name is chosen.
 * Parsing reports no errors; a pattern that matches nothing shows only when it is compared with
 * real names.
 */
#include "sensors/sensor_selection.h"

#include <fnmatch.h>

#include <cstdlib>

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

SensorSelection parse_sensor_selection(std::string_view text) {
  SensorSelection selection;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma the count is npos, and substr takes all that is left.
    const std::string_view item = trimmed(text.substr(0, comma));
    if (!item.empty()) {
      SensorPattern pattern;
      pattern.text = std::string(item);
      pattern.excludes = item.front() == '!';
      // Blanks after the '!' go too: "! acpitz" gives the glob "acpitz", while `text` keeps the
      // item as written.
      pattern.glob = std::string(pattern.excludes ? trimmed(item.substr(1)) : item);
      selection.patterns.push_back(std::move(pattern));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return selection;
}

SensorSelection sensor_selection_from_environment() {
  const char* text = std::getenv("HEATLOG_SENSORS");
  return parse_sensor_selection(text != nullptr ? text : "");
}

bool sensor_pattern_matches(const SensorPattern& pattern, const std::string& name) {
  // An error from fnmatch is nonzero too, and so counts as no match.
  return fnmatch(pattern.glob.c_str(), name.c_str(), 0) == 0;
}

bool sensor_chosen(const SensorSelection& selection, const std::string& name) {
  bool any_including = false;
  bool included = false;
  for (const SensorPattern& pattern : selection.patterns) {
    const bool matches = sensor_pattern_matches(pattern, name);
    if (pattern.excludes) {
      // An exclusion decides at once, so the order of the patterns does not matter.
      if (matches) return false;
    } else {
      any_including = true;
      included = included || matches;
    }
  }
  return !any_including || included;
}
