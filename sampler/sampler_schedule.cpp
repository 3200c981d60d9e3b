#include "sampler/sampler_schedule.h"

#include <poll.h>

#include <cerrno>
#include <climits>
#include <cmath>

#include "sampler/system_probes.h"

double sampler_seconds(std::chrono::nanoseconds since_start) {
  // Whole milliseconds, truncated.
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count()) /
         1000.0;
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

SamplerSchedule sampler_schedule(const CommonOptions& options) {
  SamplerSchedule schedule;
  schedule.logging = !options.logging_path.empty();
  schedule.screenshot = !options.screenshot_path.empty();
  schedule.interval_seconds = options.interval_seconds;
  return schedule;
}

SamplerWorld system_sampler_world(SharedEventLog& log, StopSignal& stop) {
  const auto start = std::chrono::steady_clock::now();
  SamplerWorld world;
  world.elapsed = [start] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start);
  };
  world.take_sample = [&log] {
    // The probes are read before the lock is taken: the exit hook that
    // writes the shutdown row takes it too, so a closing window never waits
    // for a sensor.
    const std::vector<std::string> values = sample_system_probes();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.log.write_row(values, "sample");
  };
  world.wait = [&stop](double seconds) { wait_for_wake(stop.wake_pipe[0], seconds); };
  world.stop_requested = [&stop] { return stop.stop_requested.load() != 0; };
  return world;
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
