// The user's private directory: where the scratch logs of "Show example
// data" and "Run selftest" live, and the history log of a user who has no
// home to keep it in.
//
// The directory is $XDG_RUNTIME_DIR when that is set, absolute and a
// directory, otherwise /tmp/heatlog-<uid>, made with mode 0700. A directory
// there that is a symbolic link, belongs to another user or lets the group
// or others read or write it is refused: another user could read, replace
// or plant the files in it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "history/readings.h"

// The outside world of the scratch logs; process_scratch_env() gives the
// real one.
struct ScratchEnv {
  std::optional<std::string> runtime_dir;          // $XDG_RUNTIME_DIR, when set
  uid_t uid = 0;                                   // whose directory it must be
  std::string fallback_parent = "/tmp";            // holds heatlog-<uid>
  std::int64_t (*clock)() = system_clock_seconds;  // Unix seconds, for the mock readings
  std::FILE* out = stdout;                         // "logged ..." messages
  std::FILE* err = stderr;                         // refusals and failures
  const char* program = "heatlog";                 // whose messages they are
};

// $XDG_RUNTIME_DIR, the effective uid, /tmp, the system clock and the
// standard streams, read at each call.
ScratchEnv process_scratch_env();

// The private directory's path: runtime_dir when it is set, absolute and a
// directory (links followed), otherwise fallback_parent/heatlog-<uid>.
std::string scratch_dir_path(const ScratchEnv& env);

// Why a directory with these attributes (from lstat) is no private
// directory of `uid`: "it is a symbolic link", "it is not a directory", "it
// belongs to uid N", "group or others may read or write it (mode 0755)";
// empty when it is one.
std::string scratch_dir_refusal(const struct stat& info, uid_t uid);

// The private directory, open. Move-only; closes its descriptor.
class ScratchDir {
 public:
  ScratchDir() = default;
  ScratchDir(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~ScratchDir();
  ScratchDir(ScratchDir&& other) noexcept;
  ScratchDir& operator=(ScratchDir&& other) noexcept;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // path()/name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  int fd_ = -1;
};

// Finds the private directory, creates the fallback one (mode 0700) when it
// is missing, opens it without following a link and checks it
// (scratch_dir_refusal on the opened directory). A refusal or failure is one
// line on env.err naming the directory, after env.program ("heatlog" here),
// and the result is not open:
//   "heatlog: refusing the scratch directory <dir>: <reason>"
//   "heatlog: cannot create the scratch directory <dir>: <error>"
//   "heatlog: cannot open the scratch directory <dir>: <error>"
ScratchDir open_scratch_dir(const ScratchEnv& env);
