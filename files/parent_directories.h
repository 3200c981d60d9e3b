// Creating the missing parent directories of a file that is about to be
// written: the history log, the event log, screenshots.
#pragma once

#include <string>

// Creates every missing directory above the file `path`, outermost first
// ("logs/2024/heat.csv" makes logs, then logs/2024); relative paths count from
// the working directory. Nothing happens for a path without a directory part.
// Failures (a file in the way, no permission) are silent: the caller's open
// of the file reports whatever really matters.
void make_parent_directories(const std::string& path);
