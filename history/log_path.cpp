#include "history/log_path.h"

#include <cstdlib>
#include <string>

std::string resolve_log_path() {
  const char* configured = std::getenv("HEATLOG_LOG");
  if (configured != nullptr && configured[0] != '\0') return configured;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/.cache/toolshed/heatlog.log";
}
