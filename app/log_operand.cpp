#include "app/log_operand.h"

LogOperand find_log_operand(const std::vector<std::string>& app_args) {
  LogOperand found;
  for (const std::string& argument : app_args) {
    // What follows --logic is the family's to hand on; heatlog has no use
    // for it.
    if (argument == "--logic") break;
    if (!argument.empty() && argument[0] == '-') {
      return {false, {}, "unknown option " + argument};
    }
    if (!found.path.empty()) {
      return {false, {}, "one history log at most: '" + found.path + "', then '" + argument + "'"};
    }
    if (argument.empty()) return {false, {}, "the history log's path is empty"};
    found.path = argument;
  }
  return found;
}
