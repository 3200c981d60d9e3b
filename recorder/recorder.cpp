#include "recorder/recorder.h"

#include <cstring>
#include <string>

#include "files/same_file.h"
#include "history/log_file.h"
#include "history/log_line.h"
#include "history/log_path.h"
#include "history/one_decimal.h"
#include "process/version.h"
#include "recorder/metrics_file.h"
#include "sensors/sensor_report.h"

namespace {

// What every message of the recorder starts with, before ": ".
constexpr const char* kProgram = "heatlog-record";

// Shared by the help text and the argument errors, which append it as their last line.
constexpr const char* kUsageLine =
    "usage: heatlog-record [--list] [--verbose] [--metrics FILE] [--help] [--version]\n";

// Empty text is passed over, so callers can hand in a report function's result without testing it.
// The flush sends each message out before the run goes on.
void say(std::FILE* stream, const std::string& text) {
  if (text.empty()) return;
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

struct RecorderOptions {
  bool list = false;
  bool verbose = false;
  std::string metrics_path;
};

// Appends the reading to the log; false after saying why it failed.
bool log_reading(double celsius, const RecorderEnv& env, const std::string& path) {
  const AppendResult result = append_history_lines(path, history_line(env.clock(), celsius));
  switch (result.outcome) {
    case AppendOutcome::Appended:
      return true;
    case AppendOutcome::CannotOpen:
      // Unattended runs name the system's reason too: the journal is all
      // there is to look at later.
      say(env.err, std::string(kProgram) + ": cannot open " + path +
                       " for append: " + std::strerror(result.error) + "\n");
      return false;
    case AppendOutcome::NoSensor:
    case AppendOutcome::NotRegularFile:
    case AppendOutcome::CannotWrite:
      say(env.err, append_failure_line(path, result, kProgram));
      return false;
  }
  return false;
}

}  // namespace

std::string recorder_usage() {
  return std::string(kUsageLine) +
         "Takes one temperature reading (the hottest thermal zone or hardware-monitor\n"
         "input that counts) and appends it to the heatlog history log: $HEATLOG_LOG\n"
         "when set and not empty, else ~/.cache/toolshed/heatlog.log, ~ being $HOME when\n"
         "it is an absolute path that exists, else the home directory of the user's\n"
         "account; without one that exists, heatlog.log in $XDG_RUNTIME_DIR or\n"
         "/tmp/heatlog-<uid>. Prints nothing on success. $HEATLOG_SENSORS chooses\n"
         "sensors by name: comma-separated glob patterns, '!' before one excludes.\n"
         "  --list          show every sensor, its value and whether it counts; log nothing\n"
         "  --verbose       also say which sensor the reading came from\n"
         "  --metrics FILE  also write the readings to FILE for Prometheus\n"
         "  -h, --help      show this help and exit\n"
         "  --version       show the version and exit\n"
         "Exit status: 0 reading logged (--list: a sensor counts), 1 no sensor counts, the\n"
         "sensor reader cannot start or a file cannot be written, 2 invalid arguments (a\n"
         "--metrics FILE that is the history log among them) or a selection that chooses\n"
         "no sensor there is.\n";
}

namespace {

// Takes the reading, logs it and writes the metrics file as `options` ask.
int run_recorder_with(const RecorderOptions& options, const RecorderEnv& env) {
  SensorScanRequest request;
  request.sysfs_root = env.sysfs_root;
  request.selection = env.sensors;
  request.deadlines = env.deadlines;
  request.reader_marks_dir = env.reader_marks_dir;
  request.read_unchosen = options.list;
  request.names_needed = options.list || options.verbose || !options.metrics_path.empty();
  const SensorScan scan = scan_sensors(request);
  // Nothing is read without the deadlines: no reader, no reading.
  say(env.err, sensor_reader_failure(scan, kProgram));
  if (options.list) {
    say(env.out, sensor_list_text(scan));
    say(env.err, sensor_choice_errors(scan, kProgram));
    if (scan.chose_nothing) return 2;
    return scan.hottest >= 0 ? 0 : 1;
  }
  // A pattern that chose nothing is named; only a selection that chose no
  // sensor at all stops the run.
  say(env.err, sensor_choice_errors(scan, kProgram));
  if (scan.chose_nothing) return 2;
  say(env.err, slow_sensor_warnings(scan, kProgram));

  int status = 0;
  double celsius = 0;
  const bool counted = hottest_celsius(scan, celsius);
  if (!counted) {
    if (scan.reader_failure.empty()) {
      say(env.err, std::string(kProgram) + ": no temperature sensor found; nothing logged\n");
    }
    status = 1;
  } else {
    LogPathEnv paths = process_log_path_env();
    paths.scratch.program = kProgram;
    const std::string path = resolve_log_path(paths);
    // An empty path: no safe place for it, and the refusal was said.
    if (path.empty() || !log_reading(celsius, env, path)) {
      status = 1;
    } else if (options.verbose) {
      say(env.out, "heatlog-record: logged " + one_decimal_text(celsius) + " C from " +
                       scan.sources[static_cast<std::size_t>(scan.hottest)].name + " to " + path +
                       "\n");
    }
  }
  // Written even when nothing counted, so the exporter does not go on
  // serving the values of an earlier run.
  if (!options.metrics_path.empty()) {
    int error = 0;
    if (!replace_metrics_file(options.metrics_path, metrics_text(scan), error)) {
      say(env.err, "heatlog-record: cannot write " + options.metrics_path + ": " +
                       std::strerror(error) + "\n");
      status = 1;
    }
  }
  return status;
}

// Reads the arguments into `options`; returns -1 to go on with the run, else
// the exit status (help, version, or an invalid argument said on env.err).
int parse_recorder_args(const std::vector<std::string>& args, const RecorderEnv& env,
                        RecorderOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
    if (arg == "--list") {
      options.list = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--metrics" || arg.rfind("--metrics=", 0) == 0) {
      const bool separate = arg == "--metrics";
      if (separate && i + 1 == args.size()) {
        say(env.err, std::string("heatlog-record: --metrics needs a file\n") + kUsageLine);
        return 2;
      }
      options.metrics_path = separate ? args[++i] : arg.substr(std::strlen("--metrics="));
      if (options.metrics_path.empty()) {
        say(env.err, std::string("heatlog-record: --metrics needs a file\n") + kUsageLine);
        return 2;
      }
    } else {
      say(env.err, "heatlog-record: unrecognized argument '" + arg + "'\n" + kUsageLine);
      return 2;
    }
  }
  if (options.list && !options.metrics_path.empty()) {
    say(env.err, std::string("heatlog-record: --list only reads; it does not go with --metrics\n") +
                     kUsageLine);
    return 2;
  }
  return -1;
}

// True after saying why, when the metrics file would be the history log
// (by any path to it): the reading would replace the whole history. Checked
// before anything is read or written.
bool metrics_over_history(const RecorderOptions& options, const RecorderEnv& env) {
  if (options.metrics_path.empty()) return false;
  const std::string clash = same_file_clash({{"--metrics", options.metrics_path}},
                                            {{"the history log", planned_log_path()}});
  if (clash.empty()) return false;
  say(env.err, "heatlog-record: " + clash + "; nothing written\n");
  return true;
}

}  // namespace

int run_recorder(const std::vector<std::string>& args, const RecorderEnv& env) {
  RecorderOptions options;
  const int parsed = parse_recorder_args(args, env, options);
  if (parsed >= 0) return parsed;
  if (metrics_over_history(options, env)) return 2;
  return run_recorder_with(options, env);
}
