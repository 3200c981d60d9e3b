// Where the history log is when nobody names one.
#pragma once

#include <string>

// The default log path: $HEATLOG_LOG when set and not empty, otherwise
// $HOME/.cache/toolshed/heatlog.log (HOME falls back to /tmp when unset).
// Never cut: a path longer than kMaxLogPathBytes is returned whole and then
// refused by whatever tries to open it. Resolved afresh at every call.
std::string resolve_log_path();
