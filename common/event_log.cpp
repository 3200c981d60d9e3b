#include "common/event_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/screenshot.h"

EventLog event_log;
std::mutex event_log_mutex;
StopSignal stop_signal;

namespace {

// One "%ld" from the first line of `path`; false when the file cannot be
// opened or does not start with a number.
bool read_long(const std::string& path, long& value) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  const bool ok = std::fscanf(file, "%ld", &value) == 1;
  std::fclose(file);
  return ok;
}

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::string max_thermal_zone(const std::string& sysfs_root) {
  const std::string base = sysfs_root + "/class/thermal/";
  DIR* directory = opendir(base.c_str());
  if (directory == nullptr) return {};
  long best = -1;
  while (const dirent* entry = readdir(directory)) {
    if (!starts_with(entry->d_name, "thermal_zone")) continue;
    long value = 0;
    if (read_long(base + entry->d_name + "/temp", value) && value > best) best = value;
  }
  closedir(directory);
  return best >= 0 ? std::to_string(best) : std::string();
}

std::string first_battery_capacity(const std::string& sysfs_root) {
  const std::string base = sysfs_root + "/class/power_supply/";
  DIR* directory = opendir(base.c_str());
  if (directory == nullptr) return {};
  std::string result;
  while (const dirent* entry = readdir(directory)) {
    if (!starts_with(entry->d_name, "BAT")) continue;
    long value = 0;
    if (read_long(base + entry->d_name + "/capacity", value)) {
      result = std::to_string(value);
      break;
    }
  }
  closedir(directory);
  return result;
}

// True when the file at `path` is not empty and its last byte is not a newline
// (a row cut short by a crash, or a header written without one).
bool ends_without_newline(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool unterminated = false;
  if (std::fseek(file, -1, SEEK_END) == 0) unterminated = std::fgetc(file) != '\n';
  std::fclose(file);
  return unterminated;
}

void write_shutdown_row_at_exit() { write_shutdown_row(); }

[[noreturn]] void end_process(int status) { _exit(status); }

}  // namespace

const std::vector<std::string>& sampled_field_names() {
  static const std::vector<std::string> names = {"max_temp_millic", "battery_percent"};
  return names;
}

std::string event_log_header(const std::vector<std::string>& field_names) {
  std::string header = "timestamp,app,event";
  for (const std::string& name : field_names) header += "," + name;
  return header;
}

std::string format_event_row(std::time_t now, const std::string& app_name,
                             const std::string& event, std::size_t field_count,
                             const std::vector<std::string>& values) {
  std::tm utc{};
  char stamp[32] = "";
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string row = std::string(stamp) + "," + app_name + "," + event;
  for (std::size_t i = 0; i < field_count; ++i) {
    row += ',';
    if (i < values.size()) row += values[i];
  }
  row += '\n';
  return row;
}

EventLog::~EventLog() {
  std::lock_guard<std::mutex> lock(event_log_mutex);
  shut_down();
}

bool EventLog::open(const std::string& path, const std::string& app, const std::vector<std::string>& fields,
                    std::string& error_out) {
  app_name = app;
  field_names = fields;
  make_parent_directories(path);
  const std::string expected = event_log_header(field_names);

  bool header_present = false;
  if (std::FILE* existing = std::fopen(path.c_str(), "r")) {
    char line[4096];
    if (std::fgets(line, sizeof line, existing) != nullptr) {
      std::size_t length = std::strlen(line);
      while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
      if (expected != line) {
        std::fclose(existing);
        error_out = "logging file " + path + " exists with different header '" + line +
                    "', expected '" + expected + "'; refusing to append/truncate";
        return false;
      }
      header_present = true;
    }
    std::fclose(existing);
  }
  // Appending after a last line without its newline would glue the first new
  // row onto it.
  const bool needs_newline = header_present && ends_without_newline(path);

  file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    error_out = "cannot open logging file " + path + ": " + std::strerror(errno);
    return false;
  }
  closed = false;
  if (needs_newline) std::fputc('\n', file);
  if (!header_present) {
    std::fputs(expected.c_str(), file);
    std::fputc('\n', file);
  }
  std::fflush(file);
  return true;
}

void EventLog::write_row(const std::vector<std::string>& values, const std::string& event,
                         std::time_t now) {
  if (file == nullptr) return;
  const std::string row = format_event_row(now, app_name, event, field_names.size(), values);
  std::fwrite(row.data(), 1, row.size(), file);
  std::fflush(file);
}

void EventLog::shut_down(std::time_t now) {
  if (file == nullptr || closed) return;
  write_row({}, "shutdown", now);
  std::fclose(file);
  file = nullptr;
  closed = true;
}

void write_shutdown_row() {
  std::lock_guard<std::mutex> lock(event_log_mutex);
  event_log.shut_down();
}

std::vector<std::string> sample_system_probes(const std::string& sysfs_root) {
  return {max_thermal_zone(sysfs_root), first_battery_capacity(sysfs_root)};
}

bool create_wake_pipe(StopSignal& signal) {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    signal.wake_pipe[0] = signal.wake_pipe[1] = -1;
    return false;
  }
  signal.wake_pipe[0] = fds[0];
  signal.wake_pipe[1] = fds[1];
  return true;
}

void handle_stop_signal(int) {
  const int saved_errno = errno;
  stop_signal.stop_requested.store(1);
  const int fd = stop_signal.wake_pipe[1];
  if (fd >= 0) {
    const char byte = 1;
    const ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

double sampler_seconds(std::chrono::nanoseconds since_start) {
  return static_cast<double>(since_start.count() / 1000000) / 1000.0;
}

double next_sample_after(double next_sample_at, double elapsed, double interval) {
  next_sample_at += interval;
  if (elapsed >= next_sample_at) next_sample_at = elapsed + interval;
  return next_sample_at;
}

double sampler_wait_seconds(bool logging, bool screenshot, double next_sample_at, double elapsed) {
  double target = 0;
  if (screenshot && logging) {
    target = std::fmin(kScreenshotAtSeconds, next_sample_at);
  } else if (screenshot) {
    target = kScreenshotAtSeconds;
  } else {
    target = next_sample_at;
  }
  return target - elapsed;
}

timespec wait_deadline(timespec now, double wait_seconds) {
  if (!(wait_seconds < kMaxWaitSeconds)) wait_seconds = kMaxWaitSeconds;
  if (wait_seconds < 0) wait_seconds = 0;
  const double whole = std::floor(wait_seconds);
  timespec deadline = now;
  deadline.tv_sec += static_cast<time_t>(whole);
  deadline.tv_nsec += static_cast<long>((wait_seconds - whole) * 1e9);
  while (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  return deadline;
}

double seconds_until(timespec deadline, timespec now) {
  return static_cast<double>(deadline.tv_sec - now.tv_sec) +
         static_cast<double>(deadline.tv_nsec - now.tv_nsec) / 1e9;
}

int sampler_poll_timeout_ms(double remaining_seconds) {
  if (!(remaining_seconds <= 2147483.0)) return INT_MAX;  // also NaN: block, never spin
  if (remaining_seconds <= 0) return 1;
  return static_cast<int>(remaining_seconds * 1000.0) + 1;
}

void wait_for_wake(int wake_fd, double wait_seconds, clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  const timespec deadline = wait_deadline(now, wait_seconds);
  // The first poll always happens: a wait shorter than the sampler's
  // millisecond clock would otherwise come straight back and be asked for
  // again until the clock ticks.
  for (bool first = true;; first = false) {
    clock_gettime(clock, &now);
    const double remaining = seconds_until(deadline, now);
    if (remaining <= 0 && !first) return;
    pollfd wake = {wake_fd, POLLIN, 0};
    if (poll(&wake, 1, sampler_poll_timeout_ms(remaining)) < 0 && errno == EINTR) continue;
    return;
  }
}

SamplerEnd run_sampler_loop(const SamplerSchedule& schedule, const SamplerWorld& world) {
  const double interval = schedule.interval_seconds;
  double next_sample_at = 0;
  if (schedule.logging) {
    world.take_sample();
    next_sample_at = interval;
  }
  for (;;) {
    if (world.stop_requested()) return SamplerEnd::StopRequested;
    const double elapsed = sampler_seconds(world.elapsed());
    if (schedule.screenshot && elapsed >= kScreenshotAtSeconds) return SamplerEnd::ScreenshotDue;
    if (schedule.logging && elapsed >= next_sample_at) {
      world.take_sample();
      next_sample_at = next_sample_after(next_sample_at, elapsed, interval);
    }
    const double wait =
        sampler_wait_seconds(schedule.logging, schedule.screenshot, next_sample_at, elapsed);
    if (wait <= 0) continue;
    world.wait(wait);
  }
}

void sampler_thread(Display* display, Window window, const CommonOptions& options) {
  SamplerSchedule schedule;
  schedule.logging = !options.logging_path.empty();
  schedule.screenshot = !options.screenshot_path.empty();
  schedule.interval_seconds = options.interval_seconds;

  const auto start = std::chrono::steady_clock::now();
  SamplerWorld world;
  world.elapsed = [start] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start);
  };
  world.take_sample = [] {
    std::lock_guard<std::mutex> lock(event_log_mutex);
    const std::vector<std::string> values = sample_system_probes();
    event_log.write_row(values, "sample");
  };
  world.wait = [](double seconds) { wait_for_wake(stop_signal.wake_pipe[0], seconds); };
  world.stop_requested = [] { return stop_signal.stop_requested.load() != 0; };

  if (run_sampler_loop(schedule, world) == SamplerEnd::StopRequested) {
    write_shutdown_row();
    end_process(0);
  }

  std::string error;
  std::unique_lock<std::mutex> guard(shared_display.mutex);
  if (shared_display.closed) {
    // The window was closed: the main thread is ending the process normally
    // and its exit hook writes the shutdown row. Leave the connection alone.
    guard.unlock();
    for (;;) pause();
  }
  XLockDisplay(display);
  const bool written = capture_window(display, window, options.screenshot_path, error);
  XUnlockDisplay(display);
  guard.unlock();
  if (written) {
    if (options.verbosity >= 0) {
      std::fprintf(stderr, "screenshot written to %s\n", options.screenshot_path.c_str());
    }
    write_shutdown_row();
    end_process(0);
  }
  std::fprintf(stderr, "error: %s\n", error.c_str());
  write_shutdown_row();
  end_process(1);
}

SharedDisplay shared_display;

void close_shared_display(Display* display, SharedDisplay& shared) {
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.closed = true;
  XCloseDisplay(display);
}

bool start_event_logging(Display* display, Window window, const CommonOptions& options,
                         std::string& error_out) {
  if (options.logging_path.empty() && options.screenshot_path.empty()) return true;
  create_wake_pipe();
  if (!options.logging_path.empty()) {
    std::lock_guard<std::mutex> lock(event_log_mutex);
    if (!event_log.open(options.logging_path, kEventLogAppName, sampled_field_names(), error_out)) {
      return false;
    }
    std::atexit(write_shutdown_row_at_exit);
  }
  signal(SIGTERM, handle_stop_signal);
  signal(SIGINT, handle_stop_signal);
  std::thread(sampler_thread, display, window, options).detach();
  return true;
}
