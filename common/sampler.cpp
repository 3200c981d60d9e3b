#include "common/sampler.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "common/sampler_schedule.h"
#include "common/screenshot.h"

namespace {

// Ends the whole process at once, without exit hooks, after the shutdown row.
[[noreturn]] void end_process(SharedEventLog& log, int status) {
  write_shutdown_row(log);
  _exit(status);
}

// Captures `window` to `path` while holding the shared display's lock; the
// display lock itself is held only while the pixels are fetched, never while
// the file is written. The shared lock stays held until the file is complete,
// so closing the window waits for it rather than ending the process halfway
// through the write (which would leave the temporary file behind).
// When the main thread has closed the connection first it is ending the
// process normally, and its exit hook writes the shutdown row: the capture
// then never happens and this never returns.
bool capture_on_shared_display(Display* display, Window window, SharedDisplay& shared,
                               const std::string& path, std::string& error_out) {
  std::unique_lock<std::mutex> guard(shared.mutex);
  if (shared.closed) {
    guard.unlock();
    for (;;) pause();
  }
  return capture_window(display, window, path, error_out);
}

}  // namespace

void close_shared_display(Display* display, SharedDisplay& shared) {
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.closed = true;
  XCloseDisplay(display);
}

void sampler_thread(Display* display, Window window, const CommonOptions& options,
                    SamplerShared& shared) {
  const SamplerWorld world = system_sampler_world(shared.event_log, shared.stop);
  if (run_sampler_loop(sampler_schedule(options), world) == SamplerEnd::StopRequested) {
    end_process(shared.event_log, 0);
  }
  std::string error;
  if (capture_on_shared_display(display, window, shared.display, options.screenshot_path, error)) {
    if (options.verbosity >= 0) {
      std::fprintf(stderr, "screenshot written to %s\n", options.screenshot_path.c_str());
    }
    end_process(shared.event_log, 0);
  }
  std::fprintf(stderr, "error: %s\n", error.c_str());
  end_process(shared.event_log, 1);
}

bool start_event_logging(Display* display, Window window, const CommonOptions& options,
                         SamplerShared& shared, std::string& error_out) {
  if (options.logging_path.empty() && options.screenshot_path.empty()) return true;
  create_wake_pipe(shared.stop);
  if (!options.logging_path.empty()) {
    {
      std::lock_guard<std::mutex> lock(shared.event_log.mutex);
      if (!shared.event_log.log.open(options.logging_path, kEventLogAppName,
                                     sampled_field_names(), error_out)) {
        return false;
      }
    }
    write_shutdown_row_at_exit(shared.event_log);
  }
  install_stop_signal_handlers(shared.stop);
  std::thread(sampler_thread, display, window, options, std::ref(shared)).detach();
  return true;
}
