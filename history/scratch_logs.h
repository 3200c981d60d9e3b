// The scratch logs of "Show example data" and "Run selftest": the user's
// private directory they live in, how each is written whole and put in
// place, and how many mock readings go into them.
//
// The directory is $XDG_RUNTIME_DIR when that is set, absolute and a
// directory, otherwise /tmp/heatlog-<uid>, made with mode 0700. A directory
// there that is a symbolic link, belongs to another user or lets the group
// or others read or write it is refused: another user could read, replace
// or plant the logs. Inside it every log is written to a fresh file of its
// own and renamed over the log's name once complete, so heatlogs started at
// the same time never see half a log, and each reads back the very file it
// wrote.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "history/loaded_history.h"
#include "history/readings.h"

// Mock sample counts are clamped to 1..kMaxMockCount, kDefaultMockCount when
// the samples field holds no number.
inline constexpr int kDefaultMockCount = 24;
inline constexpr int kMaxMockCount = 512;
inline constexpr int kSelftestCount = 24;

// The logs' names in the private directory.
inline constexpr const char* kMockLogName = "heatlog-mock.log";
inline constexpr const char* kSelftestLogName = "heatlog-selftest.log";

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
// line on env.err naming the directory, and the result is not open:
//   "heatlog: refusing the scratch directory <dir>: <reason>"
//   "heatlog: cannot create the scratch directory <dir>: <error>"
//   "heatlog: cannot open the scratch directory <dir>: <error>"
ScratchDir open_scratch_dir(const ScratchEnv& env);

// A scratch log that was written and put in place.
struct ScratchLog {
  ScratchDir dir;
  std::string name;
  std::string path;  // dir.file(name), as the messages name it
  HistoryRead read;  // the readings read back from the very file written
};

// Writes `lines` to a new file of the directory (a unique name, created
// O_EXCL|O_NOFOLLOW|O_CLOEXEC with mode 0600), renames it to `name` and
// reads it back through its own descriptor: whatever another heatlog renames
// over `name` meanwhile, `out.read` holds what this call wrote. False with a
// line on `err` when creating, writing or renaming fails; the new file is
// then removed and `name` left as it was:
//   "heatlog: cannot create a scratch log in <dir>: <error>"
//   "heatlog: cannot write <new file>: <error>"
//   "heatlog: cannot put <dir>/<name> in place: <error>"
bool write_scratch_log(ScratchDir dir, const std::string& name, std::string_view lines,
                       ScratchLog& out, std::FILE* err);

// The scratch log `name` of `count` mock readings ending one minute before
// env.clock(): the private directory opened, the log written, and
// "heatlog: logged <count> mock readings to <path>" on env.out. False after
// a refusal or failure (said on env.err): nothing was written.
bool write_mock_scratch_log(const std::string& name, int count, const ScratchEnv& env,
                            ScratchLog& out);

// Removes the log from its directory if the name still stands for the file
// that was written (another heatlog may have put its own there since).
void remove_scratch_log(const ScratchLog& log);

// The mock count from the samples field, read the way strtol reads a base-10
// number: no digits give kDefaultMockCount, otherwise clamped to 1..512.
int parse_sample_count(const std::string& text);
