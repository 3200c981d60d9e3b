/*
 * Turns a stop signal into a flag and a byte in a pipe, using one process-wide pointer as the link
 * to the handler. create_wake_pipe belongs before install_stop_signal_handlers, because the
 * handler reads the descriptor without a lock.
 */
#include "process/stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The record the handler acts on: see set_stop_signal_target.
std::atomic<StopSignal*> signal_target{nullptr};
static_assert(std::atomic<StopSignal*>::is_always_lock_free,
              "the handler reads the target from a signal handler");

}  // namespace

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

void set_stop_signal_target(StopSignal* signal) { signal_target.store(signal); }

void handle_stop_signal(int) {
  StopSignal* target = signal_target.load();
  if (target == nullptr) return;
  const int saved_errno = errno;
  // The flag goes first, so a thread woken by the byte already finds it set.
  target->stop_requested.store(1);
  const int fd = target->wake_pipe[1];
  if (fd >= 0) {
    const char byte = 1;
    // On a full pipe this fails instead of blocking the handler; the bytes already there still
    // wake the reader.
    const ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void install_stop_signal_handlers(StopSignal& signal) {
  set_stop_signal_target(&signal);
  ::signal(SIGTERM, handle_stop_signal);
  ::signal(SIGINT, handle_stop_signal);
  ::signal(SIGHUP, handle_stop_signal);
}

void restore_default_signals() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
    sigaction(signal_number, &plain, nullptr);
  }
  sigset_t none;
  // A forked child inherits the signal mask, so default handlers alone would leave blocked signals
  // pending.
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}
