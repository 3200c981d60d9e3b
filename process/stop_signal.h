// The stop request of SIGINT, SIGTERM and SIGHUP (the terminal that started
// the run went away), which the signal handler hands to the sampling thread.
#pragma once

#include <atomic>

// The handler sets the flag and writes one byte to the write end of the pipe;
// the sampler waits on the read end so it wakes at once. The descriptors stay
// -1 unless logging or a screenshot was requested (or the pipe could not be
// made; the handler then only sets the flag).
struct StopSignal {
  std::atomic<int> stop_requested{0};
  int wake_pipe[2] = {-1, -1};  // [0] read end, [1] write end; non-blocking, close-on-exec
};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");

// pipe2 with O_NONBLOCK | O_CLOEXEC into `signal.wake_pipe`; on failure both stay -1.
bool create_wake_pipe(StopSignal& signal);

// Makes handle_stop_signal act on `signal` (nullptr: on nothing). A signal
// handler gets no arguments, so it reaches the run's StopSignal through this
// one process-wide pointer; `signal` must outlive every handler call.
void set_stop_signal_target(StopSignal* signal);

// The signal handler: stop_requested = 1 on the target, one byte into its wake
// pipe (result ignored), errno left as it was. Nothing else.
void handle_stop_signal(int signal_number);

// set_stop_signal_target(&signal), then handle_stop_signal for SIGTERM,
// SIGINT and SIGHUP: each ends the run the same way.
void install_stop_signal_handlers(StopSignal& signal);

// In a child just forked to do one job (a sensor read, a log read): Ctrl-C,
// a hang-up, SIGTERM and SIGPIPE end it as they would any program, and no
// signal is blocked, whatever handlers and mask the parent's threads had.
void restore_default_signals();
