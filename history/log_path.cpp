/*
 * Picks the log's path by trying sources in a fixed order and stopping at the first that serves:
 * the configured name, $HOME, the account's home, then the private directory. Both resolvers share
 * the first three steps and part at the last, where resolve_log_path opens the directory and
 * planned_log_path only composes its name.
 */
#include "history/log_path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A home the log may go under: an absolute path that is not the root
// directory itself, and a directory that is there.
bool usable_home(const std::optional<std::string>& home, const LogPathEnv& env) {
  // The search for a non-slash also turns away "//" and "///", which are the root too.
  return home && !home->empty() && (*home)[0] == '/' &&
         home->find_first_not_of('/') != std::string::npos && env.home_exists(*home);
}

// The log HEATLOG_LOG names, or the one under a home; none when only the
// private directory is left.
std::optional<std::string> named_or_home_log_path(const LogPathEnv& env) {
  if (env.configured && !env.configured->empty()) return *env.configured;
  constexpr const char* kUnderHome = "/.cache/toolshed/heatlog.log";
  if (usable_home(env.home, env)) return *env.home + kUnderHome;
  if (const std::optional<std::string> account = env.account_home(); usable_home(account, env)) {
    return *account + kUnderHome;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> password_database_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit. From 16384 bytes, six doublings reach the 1 MiB cap,
    // where ERANGE ends in nullopt.
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    // Copied because pw_dir points into `buffer`, which is gone after the return.
    return std::string(found->pw_dir);
  }
}

bool directory_exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

LogPathEnv process_log_path_env() {
  LogPathEnv env;
  if (const char* configured = std::getenv("HEATLOG_LOG")) env.configured = configured;
  if (const char* home = std::getenv("HOME")) env.home = home;
  return env;
}

std::string resolve_log_path(const LogPathEnv& env) {
  if (std::optional<std::string> named = named_or_home_log_path(env)) return *named;
  const ScratchDir dir = open_scratch_dir(env.scratch);
  return dir.is_open() ? dir.file(kPrivateLogName) : std::string();
}

std::string planned_log_path(const LogPathEnv& env) {
  if (std::optional<std::string> named = named_or_home_log_path(env)) return *named;
  // Has to match dir.file(kPrivateLogName) in resolve_log_path, or callers would guard the wrong
  // path.
  return scratch_dir_path(env.scratch) + "/" + kPrivateLogName;
}
