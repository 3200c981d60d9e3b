// The scratch logs of "Show example data" and "Run selftest": how each is
// written whole into the user's private directory (history/scratch_dir.h)
// and put in place, and how many mock readings go into them. Every log is
// written to a fresh file of its own and renamed over the log's name once
// complete, so heatlogs started at the same time never see half a log, and
// each reads back the very file it wrote.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/loaded_history.h"
#include "history/readings.h"
#include "history/scratch_dir.h"

// Mock sample counts are clamped to 1..kMaxMockCount, kDefaultMockCount when
// the samples field holds no number.
inline constexpr int kDefaultMockCount = 24;
inline constexpr int kMaxMockCount = 512;
inline constexpr int kSelftestCount = 24;

// The logs' names in the private directory.
inline constexpr const char* kMockLogName = "heatlog-mock.log";
inline constexpr const char* kSelftestLogName = "heatlog-selftest.log";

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
// What the message line says of a count parse_sample_count clamped, as
// "samples: 0 is below 1; showing 1" or "samples: 900 is above 512; showing
// 512"; empty for a count taken as typed and for no number at all.
std::string sample_count_note(const std::string& text);
