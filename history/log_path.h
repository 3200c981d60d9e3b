// Where the history log is when nobody names one.
//
// $HEATLOG_LOG when it is set and not empty, used unchanged. Otherwise
// <home>/.cache/toolshed/heatlog.log, where <home> is $HOME when that is an
// absolute path other than "/" naming a directory that exists, else the home
// directory the password database gives the user (when it is one and
// exists). A user with neither (`nobody`, whose home is /nonexistent) gets
// heatlog.log in the private directory of the scratch logs ($XDG_RUNTIME_DIR
// or /tmp/heatlog-<uid>, made and checked as scratch_dir.h says). So an
// unset, empty or relative HOME never puts the log in a place another user
// can reach (/tmp/.cache), under the current directory or on "/", and a
// home that does not exist is never made up from nothing.
#pragma once

#include <optional>
#include <string>

#include "history/scratch_dir.h"

// The log's name in the private directory of the last resort.
inline constexpr const char* kPrivateLogName = "heatlog.log";

// The home directory the password database gives the real user id, when it
// has an entry for it.
std::optional<std::string> password_database_home();

// True when `path` names a directory (links followed).
bool directory_exists(const std::string& path);

// The outside world of the default path; process_log_path_env() gives the
// real one.
struct LogPathEnv {
  std::optional<std::string> configured;  // $HEATLOG_LOG, when set
  std::optional<std::string> home;        // $HOME, when set
  // Asked only when $HOME is no usable home.
  std::optional<std::string> (*account_home)() = password_database_home;
  // Whether a home is there at all; one that is not counts as none.
  bool (*home_exists)(const std::string& home) = directory_exists;
  // The private directory of the last resort; its refusals and failures
  // are said on scratch.err.
  ScratchEnv scratch = process_scratch_env();
};

// $HEATLOG_LOG and $HOME as they are now, the password database and the
// scratch logs' environment.
LogPathEnv process_log_path_env();

// The default log path, resolved afresh at every call. Never cut: a path
// longer than kMaxLogPathBytes is returned whole and then refused by
// whatever tries to open it. Empty when only the private directory is left
// and it cannot be made or is refused (said on env.scratch.err): there is
// then no safe place for the log.
std::string resolve_log_path(const LogPathEnv& env = process_log_path_env());

// The path resolve_log_path would give, found without making or checking the
// private directory: what an output must not be, known before anything is
// written.
std::string planned_log_path(const LogPathEnv& env = process_log_path_env());
