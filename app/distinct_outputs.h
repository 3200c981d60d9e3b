// The files a window run is asked to write (the event log of --logging, the
// screenshot of --screenshot) must each be a file of its own: the event log
// appending to the history log would mix CSV rows into the readings, a
// screenshot would replace the whole history or the event log, and the
// example data renamed over either would take it away. So the run refuses,
// before anything is opened or written, a pair of these that lead to one
// file by any path (files/same_file.h).
#pragma once

#include <string>

#include "cli/options.h"
#include "history/log_path.h"

// Why the run cannot go on, as the line said on standard error
// ("heatlog: --screenshot <path> and the history log <path> are one file;
// nothing written\n"), or empty when every output has a file of its own. The
// files kept are the history log the window starts with (`shown_log`, the
// FILE operand, when given; else env's: $HEATLOG_LOG, the home, or the
// private directory) and the scratch logs of the example data and the
// self-test in the private directory.
std::string window_output_clash(const CommonOptions& options, const std::string& shown_log = {},
                                const LogPathEnv& env = process_log_path_env());
