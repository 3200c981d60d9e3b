/*
 * Tests a signal handler that sets a stop flag and writes a byte to a pipe, so that a thread
 * waiting on the pipe wakes up. The handler reaches both through one process-wide target, which
 * the fixture points at its own StopSignal before a test and clears afterwards. Some tests call
 * the handler directly to look at errno and the pipe; others raise real signals.
 */
#include "process/stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

#include "sampler/sampler_schedule.h"

namespace {

class StopSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(create_wake_pipe(stop_signal));
    set_stop_signal_target(&stop_signal);
  }
  // Clears the target before closing the pipe, so that the handler is not left with descriptors
  // that are going away. A -1 set by a test is skipped.
  void TearDown() override {
    set_stop_signal_target(nullptr);
    for (int& fd : stop_signal.wake_pipe) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }
  StopSignal stop_signal;
};

TEST_F(StopSignalTest, PipeIsNonBlockingAndCloseOnExec) {
  for (int fd : stop_signal.wake_pipe) {
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
}

TEST_F(StopSignalTest, HandlerSetsTheFlagAndWritesOneByte) {
  handle_stop_signal(SIGINT);
  EXPECT_EQ(stop_signal.stop_requested.load(), 1);
  unsigned char bytes[4];
  EXPECT_EQ(read(stop_signal.wake_pipe[0], bytes, sizeof bytes), 1);
  EXPECT_EQ(bytes[0], 1);
}

TEST_F(StopSignalTest, HandlerKeepsErrnoWhenThePipeIsFull) {
  const char byte = 0;
  while (write(stop_signal.wake_pipe[1], &byte, 1) == 1) {
  }
  // Set after the loop, whose last write has itself left EAGAIN in errno.
  errno = EDOM;
  handle_stop_signal(SIGTERM);  // its write fails with EAGAIN
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(stop_signal.stop_requested.load(), 1);
}

TEST_F(StopSignalTest, HandlerWithoutPipeOnlySetsTheFlag) {
  close(stop_signal.wake_pipe[1]);
  stop_signal.wake_pipe[1] = -1;
  errno = ERANGE;
  handle_stop_signal(SIGTERM);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(stop_signal.stop_requested.load(), 1);
}

// A hang-up (the terminal that started the run closed) ends the run the way
// an interrupt or a termination does.
TEST_F(StopSignalTest, InterruptTerminationAndHangUpAllRequestTheStop) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    StopSignal fresh;
    ASSERT_TRUE(create_wake_pipe(fresh));
    install_stop_signal_handlers(fresh);
    ASSERT_EQ(raise(signal_number), 0);
    EXPECT_EQ(fresh.stop_requested.load(), 1);
    unsigned char byte = 0;
    EXPECT_EQ(read(fresh.wake_pipe[0], &byte, 1), 1);
    // The target must not go on pointing at fresh, which dies at the end of this pass.
    set_stop_signal_target(nullptr);
    for (const int fd : fresh.wake_pipe) close(fd);
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
}

TEST_F(StopSignalTest, RaisedSignalWakesAnEndlessWait) {
  std::atomic<bool> raised{false};
  auto old = signal(SIGUSR1, handle_stop_signal);
  std::thread raiser([&raised] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before the signal, so a wait that returns too early reads false. raise signals the
    // calling thread, so the handler runs on raiser and the waiting thread is woken through the
    // pipe.
    raised = true;
    raise(SIGUSR1);
  });
  wait_for_wake(stop_signal.wake_pipe[0], std::numeric_limits<double>::infinity());
  const bool woke_after_signal = raised.load();
  raiser.join();
  signal(SIGUSR1, old);
  EXPECT_TRUE(woke_after_signal) << "an infinite wait must block until woken";
  EXPECT_EQ(stop_signal.stop_requested.load(), 1);
}

}  // namespace
