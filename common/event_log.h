// The CSV event log of --logging, the probes it samples, and the background
// sampling thread that writes a row per interval and also takes the
// --screenshot capture.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/options.h"
#include "common/parent_directories.h"

// The application name in the second column and the sampled columns, in order.
inline constexpr const char* kEventLogAppName = "heatlog";
const std::vector<std::string>& sampled_field_names();

// "timestamp,app,event" followed by "," + name for each field (no newline).
std::string event_log_header(const std::vector<std::string>& field_names);

// One row with its newline: the UTC time `now` as 2026-12-21T03:15:00Z, the
// app name, the event, then one value per field; missing values are empty.
std::string format_event_row(std::time_t now, const std::string& app_name,
                             const std::string& event, std::size_t field_count,
                             const std::vector<std::string>& values);

// The log file and what every row carries. Every access goes through
// event_log_mutex.
struct EventLog {
  std::FILE* file = nullptr;  // open for appending; none before open and after shutdown
  std::string app_name;
  std::vector<std::string> field_names;
  bool closed = true;  // false only between a successful open and the shutdown row

  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  // Writes the shutdown row if the log is still open.
  ~EventLog();

  // Opens `path` for appending, creating missing directories. An existing file
  // must start with the expected header (trailing CR/LF ignored); a different
  // first line refuses the file and leaves it untouched. A missing or empty
  // file gets the header. On false `error_out` says why.
  bool open(const std::string& path, const std::string& app_name,
            const std::vector<std::string>& field_names, std::string& error_out);
  // Appends one row and flushes it; nothing when no file is open. The caller
  // holds event_log_mutex. Write errors are not reported: there is nobody to
  // tell while the window runs, and the next row tries again.
  void write_row(const std::vector<std::string>& values, const std::string& event,
                 std::time_t now = std::time(nullptr));
  // The "shutdown" row with empty values, then the file is closed. At most once
  // per open. The caller holds event_log_mutex.
  void shut_down(std::time_t now = std::time(nullptr));
};

// The process-wide log and its lock (plain, not recursive).
extern EventLog event_log;
extern std::mutex event_log_mutex;

// The exit hook, also called by the sampling thread before it ends the process:
// writes the shutdown row of event_log under event_log_mutex, whoever comes first.
void write_shutdown_row();

// Current values of the sampled fields, read from the sysfs tree at `sysfs_root`:
// the largest thermal zone temperature in millidegrees (readings below 0 do not
// count), and the capacity of the first "BAT*" power supply in directory order.
// A value that cannot be read is the empty text.
std::vector<std::string> sample_system_probes(const std::string& sysfs_root = "/sys");

// The stop request of SIGINT/SIGTERM, shared by the signal handler and the
// sampling thread. The handler sets the flag and writes one byte to the write
// end of the pipe; the sampler waits on the read end so it wakes at once. The
// descriptors stay -1 unless logging or a screenshot was requested (or the
// pipe could not be made; the handler then only sets the flag).
struct StopSignal {
  std::atomic<int> stop_requested{0};
  int wake_pipe[2] = {-1, -1};  // [0] read end, [1] write end; non-blocking, close-on-exec
};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");
extern StopSignal stop_signal;

// pipe2 with O_NONBLOCK | O_CLOEXEC into `signal.wake_pipe`; on failure both stay -1.
bool create_wake_pipe(StopSignal& signal = stop_signal);

// The SIGINT/SIGTERM handler: stop_requested = 1, one byte into the wake pipe
// (result ignored), errno left as it was. Nothing else.
void handle_stop_signal(int signal_number);

// --- the sampling schedule, free of clocks so it can be checked step by step ---

// Sampler time: whole milliseconds of steady time, in seconds.
double sampler_seconds(std::chrono::nanoseconds since_start);

// The screenshot is taken this many seconds after the sampler starts.
inline constexpr double kScreenshotAtSeconds = 2.0;

// After a sample taken at `elapsed`: the next one is one interval later on the
// fixed schedule, or one interval from now when the sampler fell behind (the
// missed samples are skipped).
double next_sample_after(double next_sample_at, double elapsed, double interval);

// Seconds from `elapsed` until the next thing due: the screenshot, the next
// sample, or the earlier of the two. May be 0 or less (due now) or infinite.
double sampler_wait_seconds(bool logging, bool screenshot, double next_sample_at, double elapsed);

// Longest single timed wait. Longer (or infinite) waits are cut to this, so the
// deadline always fits the clock; the sampler simply waits again afterwards.
inline constexpr double kMaxWaitSeconds = 1e9;  // about 31 years

// now + wait on a timespec clock, the nanoseconds carried into the seconds;
// waits beyond kMaxWaitSeconds (infinite, NaN) count as kMaxWaitSeconds.
timespec wait_deadline(timespec now, double wait_seconds);

// deadline - now, in seconds.
double seconds_until(timespec deadline, timespec now);

// The poll timeout for `remaining` seconds: INT_MAX milliseconds beyond
// 2147483 s, else the truncated milliseconds plus one (so the wait never ends
// early). Always at least 1: a positive remaining time is never a busy wait.
int sampler_poll_timeout_ms(double remaining_seconds);

// Waits `wait_seconds` on `clock` or until `wake_fd` (may be -1) is readable;
// EINTR resumes the wait with the time left. Polls at least once, so even a
// wait below the clock's millisecond grain blocks for a millisecond.
void wait_for_wake(int wake_fd, double wait_seconds, clockid_t clock = CLOCK_MONOTONIC);

struct SamplerSchedule {
  bool logging = false;
  bool screenshot = false;
  double interval_seconds = 5.0;
};

// What the sampling loop needs from outside; the real ones read the steady
// clock, the probes and the wake pipe.
struct SamplerWorld {
  std::function<std::chrono::nanoseconds()> elapsed;  // since the loop started
  std::function<void()> take_sample;                  // one "sample" row
  std::function<void(double seconds)> wait;           // returns early when woken
  std::function<bool()> stop_requested;
};

enum class SamplerEnd { StopRequested, ScreenshotDue };

// The sampling loop: a sample at once when logging, then one per interval;
// returns when a stop was requested or the screenshot is due.
SamplerEnd run_sampler_loop(const SamplerSchedule& schedule, const SamplerWorld& world);

// The thread function: runs the loop, then ends the whole process at once
// (no exit hooks): status 0 after a stop request or a written screenshot, 1
// after a failed one, the shutdown row written first. `options` is read for the
// logging and screenshot paths, the interval and the verbosity.
[[noreturn]] void sampler_thread(Display* display, Window window,
                                 const CommonOptions& options = common_options);

// The display connection the sampling thread shares with the main thread.
// The main thread closes it when the window manager closes the window, and
// the process then ends through its normal exit; the thread's screenshot must
// not use the connection after that. Both sides hold `mutex` around the close
// and the capture, so the close waits for a capture under way and a capture
// after the close does not happen.
struct SharedDisplay {
  std::mutex mutex;
  bool closed = false;
};
extern SharedDisplay shared_display;

// XCloseDisplay under shared_display.mutex, marking the connection closed.
void close_shared_display(Display* display, SharedDisplay& shared = shared_display);

// The logging/screenshot branch of start-up, between the creation of the main
// window and its completion. Only when `options` asks for a log or a screenshot:
// creates the wake pipe, opens event_log (false with the reason in `error_out`
// when it cannot: print "error: %s\n" and end with status 2), registers the
// shutdown row as an exit hook, installs the SIGTERM and SIGINT handler and
// starts the detached sampling thread. True when the run goes on.
bool start_event_logging(Display* display, Window window, const CommonOptions& options,
                         std::string& error_out);
