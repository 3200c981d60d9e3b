// heatlog's one operand: `heatlog FILE` shows and follows that history log,
// as "Graph only" would with FILE in the log-file field. Read from the
// arguments the option parser hands the application.
#pragma once

#include <string>
#include <vector>

// The operand's line of the help text, after the common options' line.
inline constexpr const char* kHeatlogArgumentsHelp =
    "app options: none (GUI app; common options above)\n"
    "operand: FILE            a history log to show and follow, as \"Graph only\" does";

struct LogOperand {
  bool ok = true;
  std::string path;   // empty: no operand, the start-up shows example data
  std::string error;  // when not ok: the usage error's message
};

// At most one bare word: a second one, and any argument that begins with a
// dash (heatlog has no options of its own), are usage errors. "--logic" and
// whatever follows it are left alone.
LogOperand find_log_operand(const std::vector<std::string>& app_args);
