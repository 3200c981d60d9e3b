// Creating the missing parent directories of a file that is about to be
// written (the event log, screenshots).
#pragma once

#include <string>

// Creates every directory on the way to the last "/" of `path`, outermost
// first ("logs/2024/heat.csv" makes logs, then logs/2024). Nothing happens when
// the path has no "/" or only a leading one; "." and empty prefixes are
// skipped. Failures (usually: it exists already) are ignored, because the
// caller's open reports whatever really matters.
void make_parent_directories(const std::string& path);
