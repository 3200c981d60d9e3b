/*
 * Supplies the fallback font names, held in a static array so that the returned span stays valid,
 * and builds the failure text without printing it.
 */
#include "toolkit/font.h"

#include <array>

std::span<const std::string> default_font_fallbacks() {
  static const std::array<std::string, 2> names{"fixed", "helvetica"};
  return names;
}

std::string font_failure_line(const std::string& requested,
                              std::span<const std::string> fallbacks) {
  std::string line = "Failed to load any font (tried: ";
  if (!requested.empty()) line += requested + ", ";
  for (std::size_t i = 0; i < fallbacks.size(); ++i) {
    if (i > 0) line += ", ";
    line += fallbacks[i];
  }
  line += ")\n";
  return line;
}
