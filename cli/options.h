// The command-line options every utility of the family shares, the usage
// text, and the process-wide render-mode setting.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/themes.h"

enum class RenderMode : int { Immediate = 0, Dirty = 1, Retained = 2 };

// Seconds between two samples of the event log unless --interval says otherwise.
inline constexpr double kDefaultIntervalSeconds = 5.0;

// ExitOk: help, version or the theme list was written to the output stream,
// unflushed; the caller ends the run after closing it with
// close_standard_output (process/standard_streams.h), which tells whether it
// went out.
enum class OptionsOutcome : int { Continue = 0, ExitOk = 1, ExitError = 2 };

// What the command line asked for, as parse_common_options fills it. The entry
// point owns the run's record and hands it to whatever needs it (the window,
// the sampling thread, which keeps a copy).
struct CommonOptions {
  const Theme* theme = nullptr;
  int width = 0;   // 0: the application's default width
  int height = 0;  // 0: the application's default height
  bool fullscreen = false;
  std::string screenshot_path;  // empty: no screenshot
  int verbosity = 0;            // -1 quiet, 0 normal, 1 verbose
  std::string logging_path;     // empty: no event log
  double interval_seconds = kDefaultIntervalSeconds;
  std::string render_mode;  // the text given; empty: not given
  bool prerender = false;
  std::vector<std::string> app_args;
};

// The toolkit's render mode. Initialised from SLATEKIT_RENDER_MODE on first
// use; the option parser overrides it afterwards.
RenderMode& render_mode_setting();

// The mode an SLATEKIT_RENDER_MODE value stands for (nullptr: unset).
RenderMode render_mode_from_env_value(const char* value);

// Where the parser prints; tests point these at captured streams.
struct OptionStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

OptionsOutcome parse_common_options(int argc, const char* const* argv, const std::string& app_name,
                                    const std::string& app_version,
                                    const std::string& app_options_help,
                                    const std::vector<std::string>& app_long_options,
                                    const std::vector<std::string>& sampled_fields,
                                    CommonOptions& options, OptionStreams streams = {});

std::string build_usage(const std::string& app_name, const std::string& app_options_help,
                        const std::vector<std::string>& sampled_fields);

// Prints "error: <message>\n<usage>" to `err` and gives ExitError.
OptionsOutcome report_option_error(const std::string& message, const std::string& usage,
                                   std::FILE* err = stderr);

// The value of an option that takes one: after the first "=", else the next
// argument (consumed, whatever it looks like), else none.
bool take_option_value(const std::string& argument, int& index, int argc, const char* const* argv,
                       std::string& value_out);
