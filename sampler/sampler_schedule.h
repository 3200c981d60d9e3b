// When the sampling thread samples, takes the screenshot and wakes: the
// schedule worked out without a clock so it can be checked step by step, the
// wait on the wake pipe, and the loop over the world it runs in.
#pragma once

#include <time.h>

#include <chrono>
#include <functional>

#include "cli/options.h"
#include "eventlog/event_log.h"
#include "process/stop_signal.h"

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
  double interval_seconds = kDefaultIntervalSeconds;
};

// What `options` asks for: logging and a screenshot when their paths are
// given, at the options' interval.
SamplerSchedule sampler_schedule(const CommonOptions& options);

// What the sampling loop needs from outside.
struct SamplerWorld {
  std::function<std::chrono::nanoseconds()> elapsed;  // since the loop started
  std::function<void()> take_sample;                  // one "sample" row
  std::function<void(double seconds)> wait;           // returns early when woken
  std::function<bool()> stop_requested;
};

// The real world from now on: the steady clock, a "sample" row of the system
// probes (read first, then written to `log` under its lock, so the lock is
// never held while a sensor is read), the wait on `stop`'s wake pipe and its
// flag. Both records must outlive the world.
SamplerWorld system_sampler_world(SharedEventLog& log, StopSignal& stop);

enum class SamplerEnd { StopRequested, ScreenshotDue };

// The sampling loop: a sample at once when logging, then one per interval;
// returns when a stop was requested or the screenshot is due.
SamplerEnd run_sampler_loop(const SamplerSchedule& schedule, const SamplerWorld& world);
