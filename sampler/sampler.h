// The sampling thread of --logging and --screenshot, bound to the
// application's window: the records it shares with the rest of the process,
// the screenshot it takes on the shared display connection, and the start-up
// step that starts it all.
#pragma once

#include "graphics/x_handles.h"

#include <mutex>
#include <string>

#include "cli/options.h"
#include "eventlog/event_log.h"
#include "process/stop_signal.h"

// The display connection the sampling thread shares with the main thread.
// The main thread closes it when the window manager closes the window, and
// the process then ends through its normal exit; the thread's screenshot must
// not use the connection after that. Both sides hold `mutex` around the close
// and the screenshot (the capture, the writing of its file and the end of the
// process that follows), so a close waits for a screenshot under way, which
// then ends the run with its own status, and a capture after the close does
// not happen.
struct SharedDisplay {
  std::mutex mutex;
  bool closed = false;
};

// XCloseDisplay under `shared.mutex`, marking the connection closed.
void close_shared_display(Display* display, SharedDisplay& shared);

// What the sampling thread shares: the event log with the exit hook, the stop
// request with the signal handler, the display connection with the main
// thread. The thread is detached and the hook and the handler run until the
// process is gone, so a run's SamplerShared must never be destroyed.
struct SamplerShared {
  SharedEventLog event_log;
  StopSignal stop;
  SharedDisplay display;
};

// The thread function: runs the sampling loop, then ends the whole process at
// once (no exit hooks): status 0 after a stop request or a written screenshot,
// 1 after a failed one, the shutdown row written first. `options` gives the
// logging and screenshot paths, the interval and the verbosity.
[[noreturn]] void sampler_thread(Display* display, Window window, const CommonOptions& options,
                                 SamplerShared& shared);

// The logging/screenshot branch of start-up, between the creation of the main
// window and its completion. Only when `options` asks for a log or a
// screenshot: creates the wake pipe, opens the event log (false with the
// reason in `error_out` when it cannot: print "error: %s\n" and end with
// status 2), registers the shutdown row as an exit hook, installs the
// SIGTERM, SIGINT and SIGHUP handler and starts the detached sampling thread.
// True when the run goes on.
bool start_event_logging(Display* display, Window window, const CommonOptions& options,
                         SamplerShared& shared, std::string& error_out);
