// Creating the missing parent directories of a file that is about to be
// written (the history log, the event log, screenshots, the metrics file),
// and taking them back when the file could not be written after all, so a
// failed write leaves no empty directories behind.
#pragma once

#include <string>
#include <vector>

// The directories one call made, outermost first.
using MadeDirectories = std::vector<std::string>;

// Creates every missing directory above the file `path`, outermost first
// ("logs/2024/heat.csv" makes logs, then logs/2024), mode 0777 before the
// umask; relative paths count from the working directory. Nothing happens for
// a path without a directory part. Failures (a file in the way, no
// permission) are silent: the caller's open of the file reports whatever
// really matters. Returns the directories this call created, not the ones
// that were there already.
MadeDirectories make_parent_directories(const std::string& path);

// Removes what make_parent_directories made, innermost first, as long as each
// is still an empty directory: one that another writer has put a file in
// meanwhile stays, and so do the directories above it.
void remove_made_directories(const MadeDirectories& made);
