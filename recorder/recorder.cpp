#include "recorder/recorder.h"

#include <cstring>
#include <string>

#include "history/log_file.h"
#include "history/log_line.h"
#include "history/log_path.h"
#include "sensors/sensor_scan.h"
#include "common/version.h"

namespace {

constexpr const char* kUsageLine = "usage: heatlog-record [--help] [--version]\n";

void say(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

std::string recorder_usage() {
  return std::string(kUsageLine) +
         "Takes one temperature reading (the hottest thermal zone or hardware-monitor\n"
         "input) and appends it to the heatlog history log: $HEATLOG_LOG when set and\n"
         "not empty, else ~/.cache/toolshed/heatlog.log, ~ being $HOME when it is an\n"
         "absolute path, else the home directory of the user's account; without one,\n"
         "heatlog.log in $XDG_RUNTIME_DIR or /tmp/heatlog-<uid>. Prints nothing on\n"
         "success.\n"
         "  -h, --help  show this help and exit\n"
         "  --version   show the version and exit\n"
         "Exit status: 0 reading logged, 1 no sensor or the log cannot be written,\n"
         "2 invalid arguments.\n";
}

int run_recorder(const std::vector<std::string>& args, const RecorderEnv& env) {
  for (const std::string& arg : args) {
    // Help and version are left unflushed: the entry point closes standard
    // output and checks that they went out (a flush here would lose the
    // reason of a failure).
    if (arg == "--help" || arg == "-h") {
      std::fputs(recorder_usage().c_str(), env.out);
      return 0;
    }
    if (arg == "--version") {
      std::fputs((std::string("heatlog-record ") + kHeatlogVersion + "\n").c_str(), env.out);
      return 0;
    }
    say(env.err, "heatlog-record: unrecognized argument '" + arg + "'\n" + kUsageLine);
    return 2;
  }

  const double best = read_max_temperature(env.sysfs_root);
  if (!(best > kSensorFloorCelsius)) {
    say(env.err, "heatlog: no temperature sensor found; nothing logged\n");
    return 1;
  }
  const std::string path = resolve_log_path();
  if (path.empty()) return 1;  // no safe place for it: the refusal was said
  const AppendResult result = append_history_lines(path, history_line(env.clock(), best));
  switch (result.outcome) {
    case AppendOutcome::Appended:
      return 0;
    case AppendOutcome::CannotOpen:
      // Unattended runs name the system's reason too: the journal is all
      // there is to look at later.
      say(env.err, "heatlog: cannot open " + path + " for append: " + std::strerror(result.error) +
                       "\n");
      return 1;
    case AppendOutcome::NoSensor:
    case AppendOutcome::NotRegularFile:
    case AppendOutcome::CannotWrite:
      say(env.err, append_failure_line(path, result));
      return 1;
  }
  return 1;
}
