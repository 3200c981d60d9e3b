/*
 * Renders a sensor scan as metrics text and puts that text in place of the old file. The two
 * halves meet only in a string: metrics_text does no file work, and replace_metrics_file does not
 * look at what it writes. Failures travel back as an errno value, after the directories made for
 * the attempt are removed.
 */
#include "recorder/metrics_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "files/file_replacement.h"
#include "files/parent_directories.h"
#include "files/whole_write.h"
#include "history/one_decimal.h"
#include "sensors/sensor_value.h"

namespace {

// Millidegrees as degrees without trailing zeros: 27800 "27.8", 55000 "55".
std::string exact_degrees(long millidegrees) {
  const bool negative = millidegrees < 0;
  // Negating as unsigned also works for the smallest long, whose positive value does not fit in a
  // long.
  const unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(millidegrees)
                                           : static_cast<unsigned long>(millidegrees);
  // The sign is kept apart because whole degrees can be 0: -500 gives "-0", then ".5", so "-0.5".
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 1000);
  unsigned long fraction = magnitude % 1000;
  if (fraction != 0) {
    char digits[8];
    // Padding to three digits keeps the place value: 27050 leaves 50, written ".050" and trimmed
    // to ".05". A nonzero fraction stops the trimming before the point.
    std::snprintf(digits, sizeof digits, ".%03lu", fraction);
    std::string part = digits;
    while (part.back() == '0') part.pop_back();
    text += part;
  }
  return text;
}

// A label value as the format writes it: valid UTF-8 (the parsers reject a
// whole file for one bad byte), backslash, double quote and line feed
// escaped.
std::string metrics_label_value(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : valid_utf8_text(text)) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string metrics_text(const SensorScan& scan) {
  std::string text =
      "# HELP heatlog_temperature_celsius Temperature of each sensor that counted in the last "
      "heatlog reading.\n"
      "# TYPE heatlog_temperature_celsius gauge\n";
  for (const SensorSource& source : scan.sources) {
    if (source.status != SensorStatus::Counted) continue;
    text += "heatlog_temperature_celsius{sensor=\"" + metrics_label_value(source.name) + "\"} " +
            exact_degrees(source.millidegrees) + "\n";
  }
  text +=
      "# HELP heatlog_hottest_celsius The last heatlog reading: the hottest sensor that counted, "
      "as logged.\n"
      "# TYPE heatlog_hottest_celsius gauge\n";
  double hottest = 0;
  if (hottest_celsius(scan, hottest)) {
    text += "heatlog_hottest_celsius " + one_decimal_text(hottest) + "\n";
  }
  return text;
}

bool replace_metrics_file(const std::string& path, const std::string& text, int& error) {
  const MadeDirectories made = make_parent_directories(path);
  FileReplacement replacement;
  bool ok = begin_file_replacement(path, replacement, error);
  // If the replacement could not begin, neither branch runs and `error` stays as that call left
  // it.
  if (ok && !write_all(replacement.fd, text, error)) {
    finish_file_replacement(replacement, false);
    ok = false;
  } else if (ok) {
    // Cleared so that an old errno is not reported; a failure that sets none becomes EIO.
    errno = 0;
    ok = finish_file_replacement(replacement, true);
    if (!ok) error = errno != 0 ? errno : EIO;
  }
  if (!ok) remove_made_directories(made);
  return ok;
}
