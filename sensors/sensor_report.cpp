/*
 * Turns a finished scan into text for people and scripts without reading any sensor itself.
 * choice_lines and slow_lines build bare messages; the public functions either put the program's
 * name before each and end it with a newline, or join them on a single line. Functions with
 * nothing to report return an empty string, whereas the listing has at least its header and its
 * hottest line.
 */
#include "sensors/sensor_report.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "sensors/sensor_value.h"

namespace {

// The name is appended outside the buffer, so its length has no limit. With short columns it
// starts after 23 characters: 8 for the value, 2 blanks, 12 for the status and 1 blank.
std::string list_line(const std::string& value, const char* status, const std::string& name) {
  char columns[64];
  std::snprintf(columns, sizeof columns, "%8s  %-12s ", value.c_str(), status);
  return columns + name + "\n";
}

// Divides as a double to keep the fraction: 27800 gives "27.8" and -500 gives "-0.5".
std::string degrees(long millidegrees) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(millidegrees) / 1000.0);
  return text;
}

// "2027-01-04 18:20:01", local time.
std::string local_time(std::int64_t unix_seconds) {
  const std::time_t when = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  char text[32];
  // Falls back to the bare number of seconds when the time cannot be broken down or does not fit;
  // strftime leaves the buffer's contents unspecified when it returns 0, so text must not be used
  // then.
  if (localtime_r(&when, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0) {
    return std::to_string(unix_seconds);
  }
  return text;
}

// How long a slow source has not answered: "did not answer in time", or
// since when an earlier reader has waited for it.
std::string not_answered(const SensorSource& source) {
  // A stuck_since of 0 means that no starting time is known, so no date is given.
  return source.stuck_since != 0 ? "has not answered since " + local_time(source.stuck_since)
                                 : "did not answer in time";
}

// What the listing adds after a source's name, in brackets: why it does not
// count where its status word alone does not say it.
std::string list_note(const SensorSource& source) {
  if (source.status == SensorStatus::Slow) {
    return "  (its " + source.stalled + " " + not_answered(source) + ")";
  }
  if (source.status == SensorStatus::Control) {
    return "  (a control value with an offset: the device shows Tdie)";
  }
  return {};
}

// Such a source stands for a whole directory, not one sensor. The test is on the exact word in
// stalled, so the code that fills that field must keep to it.
bool slow_listing(const SensorSource& source) {
  return source.status == SensorStatus::Slow && source.stalled == "listing";
}

// The lines, without the program's prefix, that the functions below say.
std::vector<std::string> choice_lines(const SensorScan& scan) {
  std::vector<std::string> lines;
  for (const std::string& pattern : scan.unmatched_patterns) {
    lines.push_back("HEATLOG_SENSORS: no sensor matches '" + pattern + "'");
  }
  // Chose nothing, yet every choosing pattern matched: all were excluded.
  if (scan.chose_nothing && lines.empty()) {
    lines.push_back("HEATLOG_SENSORS: every sensor it chooses is excluded");
  }
  return lines;
}

std::vector<std::string> slow_lines(const SensorScan& scan) {
  std::vector<std::string> lines;
  for (const SensorSource& source : scan.sources) {
    if (source.status != SensorStatus::Slow) continue;
    if (slow_listing(source)) {
      lines.push_back(printable_text(source.stalled_path) + " " + not_answered(source) +
                      "; its sensors were skipped");
    } else {
      lines.push_back("sensor '" + source.name + "' (" + printable_text(source.stalled_path) +
                      ") " + not_answered(source) + "; skipped");
    }
  }
  return lines;
}

// No lines give an empty string, so a caller can print the result without a test.
std::string prefixed(const std::vector<std::string>& lines, const std::string& program) {
  std::string text;
  for (const std::string& line : lines) {
    text += program;
    text += ": ";
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace

std::string sensor_list_text(const SensorScan& scan) {
  std::string text = list_line("VALUE", "STATUS", "SENSOR");
  for (const SensorSource& source : scan.sources) {
    // has_value decides here, not the status, so a source that does not count, such as an
    // implausible 127.0, still shows its number.
    text += list_line(source.has_value ? degrees(source.millidegrees) : "-",
                      sensor_status_word(source.status), source.name + list_note(source));
  }
  // hottest is an index into sources, negative when none counted; it must be tested before the
  // cast, which would turn -1 into a huge index.
  if (scan.hottest >= 0) {
    const SensorSource& hottest = scan.sources[static_cast<std::size_t>(scan.hottest)];
    text += list_line(degrees(hottest.millidegrees), "hottest", hottest.name);
  } else {
    text += list_line("-", "hottest", "(none counted)");
  }
  return text;
}

std::string sensor_choice_errors(const SensorScan& scan, const std::string& program) {
  return prefixed(choice_lines(scan), program);
}

std::string slow_sensor_warnings(const SensorScan& scan, const std::string& program) {
  return prefixed(slow_lines(scan), program);
}

std::string sensor_reader_failure(const SensorScan& scan, const std::string& program) {
  if (scan.reader_failure.empty()) return {};
  return program + ": cannot start the sensor reader: " + scan.reader_failure + "\n";
}

std::string sensor_trouble(const SensorScan& scan) {
  std::vector<std::string> lines;
  if (!scan.reader_failure.empty()) {
    lines.push_back("cannot start the sensor reader: " + scan.reader_failure);
  }
  // The braced list owns both vectors until the loop ends, so the references stay valid; the order
  // puts choice errors before slow sources.
  for (const std::vector<std::string>& some : {choice_lines(scan), slow_lines(scan)}) {
    lines.insert(lines.end(), some.begin(), some.end());
  }
  std::string text;
  // The separator goes before each line but the first: "a" and "b" give "a; b". An empty text
  // marks the first, which works because no line is empty.
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}
