/*
 * Names the files to be written and the files to be kept for same_file_clash, and wraps the clash
 * it reports into one line for standard error.
 */
#include "app/distinct_outputs.h"

#include "app/scratch_logs.h"
#include "files/same_file.h"
#include "history/scratch_dir.h"

std::string window_output_clash(const CommonOptions& options, const std::string& shown_log,
                                const LogPathEnv& env) {
  // With neither output asked for, nothing can clash, so no scratch directory or default log path
  // is worked out.
  if (options.logging_path.empty() && options.screenshot_path.empty()) return {};
  const std::string scratch = scratch_dir_path(env.scratch);
  const std::string clash = same_file_clash(
      {{"--logging", options.logging_path}, {"--screenshot", options.screenshot_path}},
      {{"the history log", shown_log.empty() ? planned_log_path(env) : shown_log},
       {"the example data's log", scratch + "/" + kMockLogName},
       {"the self-test's log", scratch + "/" + kSelftestLogName}});
  return clash.empty() ? std::string() : "heatlog: " + clash + "; nothing written\n";
}
