#include "sampler/sampler.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "images/screenshot.h"
#include "sampler/sampler_schedule.h"

namespace {

// Ends the whole process at once, without exit hooks, after the shutdown row.
[[noreturn]] void end_process(SharedEventLog& log, int status) {
  write_shutdown_row(log);
  _exit(status);
}

// Takes the screenshot and ends the process, all while holding the shared
// display's lock; the display lock itself is held only while the pixels are
// fetched, never while the file is written. Once the capture has begun the
// main thread can neither close the connection nor end the run another way:
// closing the window waits here, and the process ends with the capture's
// own outcome (status 0 after a written file, 1 after a failure), so a run
// never reports a lost window while it leaves a screenshot behind, nor ends
// halfway through the write with the temporary file left over.
// When the main thread has closed the connection first it is ending the
// process normally, and its exit hook writes the shutdown row: the capture
// then never happens and this only waits for the end.
[[noreturn]] void take_screenshot_and_end(Display* display, Window window,
                                          const CommonOptions& options, SamplerShared& shared) {
  std::unique_lock<std::mutex> guard(shared.display.mutex);
  if (shared.display.closed) {
    guard.unlock();
    for (;;) pause();
  }
  std::string error;
  if (capture_window(display, window, options.screenshot_path, error)) {
    if (options.verbosity >= 0) {
      std::fprintf(stderr, "screenshot written to %s\n", options.screenshot_path.c_str());
    }
    end_process(shared.event_log, 0);
  }
  std::fprintf(stderr, "error: %s\n", error.c_str());
  end_process(shared.event_log, 1);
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
  take_screenshot_and_end(display, window, options, shared);
}

bool start_event_logging(Display* display, Window window, const CommonOptions& options,
                         SamplerShared& shared, std::string& error_out) {
  if (options.logging_path.empty() && options.screenshot_path.empty()) return true;
  create_wake_pipe(shared.stop);
  if (!options.logging_path.empty()) {
    {
      std::lock_guard<std::mutex> lock(shared.event_log.mutex);
      if (!shared.event_log.log.open(options.logging_path, kEventLogAppName, sampled_field_names(),
                                     error_out)) {
        return false;
      }
    }
    write_shutdown_row_at_exit(shared.event_log);
  }
  install_stop_signal_handlers(shared.stop);
  std::thread(sampler_thread, display, window, options, std::ref(shared)).detach();
  return true;
}
