/*
 * Builds log lines from either the temperature sensors or a formula, appends them to a log and
 * reports how that went. append_readings chains the steps: take_readings fills a TakenReadings,
 * append_history_lines writes its lines, and report_append turns the result into a message and an
 * outcome. An outcome other than Appended from the first step ends the run before the log is
 * touched.
 */
#include "history/readings.h"

#include <ctime>
#include <string>

#include "history/log_line.h"
#include "sensors/sensor_report.h"
#include "sensors/sensor_scan.h"

std::int64_t system_clock_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The index is widened to long long so that 7 * n cannot overflow for a large i. For i = 5 the
// terms are 45 + (35 mod 11 = 2) + 0.5 * 5, giving 49.5.
double mock_temperature(int i) {
  long long n = i;
  return 45.0 + static_cast<double>((7 * n) % 11) + 0.5 * static_cast<double>(n % 6);
}

// With count = 3 and now = 1000 the times are 820, 880 and 940. A count of zero or less gives an
// empty string.
std::string mock_history_lines(int count, std::int64_t now) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    const std::int64_t time =
        now - 60 * static_cast<std::int64_t>(count) + 60 * static_cast<std::int64_t>(i);
    lines += history_line(time, mock_temperature(i));
  }
  return lines;
}

namespace {

// Empty text writes nothing, so take_readings can pass its warning texts without testing them
// first.
void say(std::FILE* stream, const std::string& text) {
  if (text.empty()) return;
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

TakenReadings take_readings(bool mock, int count, const ReadingEnv& env) {
  TakenReadings taken;
  if (mock) {
    taken.lines = mock_history_lines(count, env.clock());
    return taken;
  }
  SensorScanRequest request;
  request.sysfs_root = env.sysfs_root;
  request.selection = env.sensors;
  request.deadlines = env.deadlines;
  request.reader_marks_dir = env.reader_marks_dir;
  request.names_needed = false;  // only a warning names a sensor here
  const SensorScan scan = scan_sensors(request);
  taken.trouble = sensor_trouble(scan);
  say(env.err, sensor_reader_failure(scan));
  say(env.err, sensor_choice_errors(scan));
  if (!scan.reader_failure.empty() || scan.chose_nothing) {
    taken.outcome = AppendOutcome::NoSensor;
    return taken;
  }
  say(env.err, slow_sensor_warnings(scan));
  // A true result also leaves the temperature in taken.best, which the log line below and
  // report_append's message both use.
  if (!hottest_celsius(scan, taken.best)) {
    say(env.out, "heatlog: no temperature sensor found; nothing logged\n");
    taken.outcome = AppendOutcome::NoSensor;
    return taken;
  }
  // The time is taken after the sensors were read.
  taken.lines = history_line(env.clock(), taken.best);
  return taken;
}

AppendOutcome report_append(const std::string& path, bool mock, int count,
                            const TakenReadings& taken, const AppendResult& result,
                            const ReadingEnv& env) {
  if (result.outcome != AppendOutcome::Appended) {
    std::fputs(append_failure_line(path, result).c_str(), env.err);
    std::fflush(env.err);
    std::fflush(env.out);
    return result.outcome;
  }
  if (mock) {
    std::fprintf(env.out, "heatlog: logged %d mock readings to %s\n", count, path.c_str());
  } else {
    std::fprintf(env.out, "heatlog: logged %.1f C to %s\n", taken.best, path.c_str());
  }
  std::fflush(env.out);
  return AppendOutcome::Appended;
}

AppendOutcome append_readings(const std::string& path, bool mock, int count, const ReadingEnv& env,
                              std::string* trouble) {
  const TakenReadings taken = take_readings(mock, count, env);
  // Handed over before the early return, so the caller learns of sensor trouble even when nothing
  // gets logged.
  if (trouble != nullptr) *trouble = taken.trouble;
  if (taken.outcome != AppendOutcome::Appended) return taken.outcome;
  // All lines go out in one append, so a reader never sees half a run.
  return report_append(path, mock, count, taken, append_history_lines(path, taken.lines), env);
}
