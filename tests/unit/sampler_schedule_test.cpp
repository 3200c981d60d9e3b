/*
 * Pins down the sampler's timing from single conversions up to the whole loop. The first tests
 * turn seconds into deadlines, poll timeouts and next sample times, and one of them blocks on a
 * real pipe. The loop tests hand run_sampler_loop a set of callbacks from FakeSampler, whose waits
 * and samples push a simulated clock forward, so days pass in no time. The fake uses the same
 * deadline and timeout functions that the first tests check, so an error there can show up in the
 * loop tests too.
 */
#include "sampler/sampler_schedule.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

// The nanosecond field starts at its largest valid value, so adding a fraction of a second has to
// carry. NaN is in the list because each ordered comparison with it is false, which lets it slip
// past a clamp written the wrong way round.
TEST(SamplerTiming, WaitsThatCannotBeMetStillBlock) {
  // Infinite and huge waits: the deadline is clamped, so it never lies in the past.
  timespec now = {1000, 999999999};
  for (double wait : {std::numeric_limits<double>::infinity(), 1e300, 1e18, std::nan("")}) {
    const timespec deadline = wait_deadline(now, wait);
    // One second of slack leaves room for rounding when the two clock fields are turned back into
    // a double.
    EXPECT_GE(seconds_until(deadline, now), kMaxWaitSeconds - 1) << wait;
    EXPECT_EQ(sampler_poll_timeout_ms(seconds_until(deadline, now)), INT_MAX) << wait;
  }
  // The nanosecond carry goes into the seconds.
  const timespec half = wait_deadline(now, 0.5);
  // 999999999 + 500000000 is 1499999999 ns; one whole second is carried to give 1001, and
  // 499999999 ns stay. A tv_nsec of 1000000000 or more would not be a valid timespec.
  EXPECT_EQ(half.tv_sec, 1001);
  EXPECT_EQ(half.tv_nsec, 499999999);
  EXPECT_NEAR(seconds_until(half, now), 0.5, 1e-9);
}

TEST(SamplerTiming, PollTimeouts) {
  // The timeout is the whole milliseconds plus one, so poll does not return just before the
  // deadline: 0.0015 s is 1.5 ms, cut to 1, plus 1 gives 2. Zero and negative times still give 1,
  // since poll takes 0 as "do not wait" and a negative value as "wait for ever". 2147483.5 s
  // already gives INT_MAX.
  const std::pair<double, int> cases[] = {
      {0.0004, 1},
      {0.0015, 2},
      {1.0, 1001},
      {2147483.0, 2147483001},
      {2147483.5, INT_MAX},
      {1e12, INT_MAX},
      {std::numeric_limits<double>::infinity(), INT_MAX},
      {std::nan(""), INT_MAX},
      {0.0, 1},
      {-3.0, 1},
  };
  for (const auto& [remaining, timeout] : cases) {
    EXPECT_EQ(sampler_poll_timeout_ms(remaining), timeout) << remaining;
  }
}

TEST(SamplerTiming, WaitBlocksUntilWokenEvenForHugeIntervals) {
  // 3e6 seconds is an ordinary finite wait, but its 3000000000 ms do not fit an int, whose largest
  // value is 2147483647.
  for (double wait : {std::numeric_limits<double>::infinity(), 1e300, 3e6}) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    std::atomic<bool> written{false};
    std::thread waker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Set before the byte is written, so a wait ended by that byte must find the flag true; a
      // false flag means that the wait came back by itself.
      written = true;
      const char byte = 1;
      EXPECT_EQ(write(fds[1], &byte, 1), 1);
    });
    wait_for_wake(fds[0], wait);
    EXPECT_TRUE(written.load()) << "returned before being woken, wait " << wait;
    // Joined before the pipe is closed, or the thread could write to a closed or reused
    // descriptor.
    waker.join();
    close(fds[0]);
    close(fds[1]);
  }
  // Without a pipe the wait simply times out.
  wait_for_wake(-1, 0.01);
}

TEST(SamplerTiming, SecondsAreWholeMilliseconds) {
  using std::chrono::nanoseconds;
  // Cut, not rounded: 1999999999 ns are 1999 whole milliseconds and give 1.999, where rounding
  // would give 2.0.
  EXPECT_EQ(sampler_seconds(nanoseconds(1999999999)), 1.999);
  EXPECT_EQ(sampler_seconds(nanoseconds(2000000000)), 2.0);
  EXPECT_EQ(sampler_seconds(nanoseconds(999999)), 0.0);
}

TEST(SamplerTiming, NextSampleAndWaitTargets) {
  // Arguments are the time the sample was due, the time now and the interval. The next time is due
  // + interval if that is still ahead, otherwise now + interval: from 5.0 at 12.0, 10.0 has
  // passed, so 12 + 5 = 17.
  EXPECT_EQ(next_sample_after(5.0, 5.0, 5.0), 10.0);    // on schedule
  EXPECT_EQ(next_sample_after(5.0, 5.003, 5.0), 10.0);  // a little late: schedule kept
  EXPECT_EQ(next_sample_after(5.0, 12.0, 5.0), 17.0);   // fell behind: missed ones skipped
  EXPECT_EQ(next_sample_after(0.5, 1.0, 0.5), 1.5);     // exactly due again: skip to now + interval
  EXPECT_TRUE(std::isinf(next_sample_after(0.0, 0.0, std::numeric_limits<double>::infinity())));

  // The wait runs to the nearer of the next sample and the screenshot at 2.0 s, counting only
  // those switched on. At 1.0 with a sample due at 1.5 that is min(0.5, 1.0) = 0.5; with logging
  // off at 0.25 it is 2.0 - 0.25 = 1.75.
  EXPECT_DOUBLE_EQ(sampler_wait_seconds(true, true, 1.5, 1.0), 0.5);  // the sample comes first
  EXPECT_DOUBLE_EQ(sampler_wait_seconds(true, true, 5.0, 1.0), 1.0);  // the screenshot comes first
  EXPECT_DOUBLE_EQ(sampler_wait_seconds(false, true, 5.0, 0.25), 1.75);
  EXPECT_DOUBLE_EQ(sampler_wait_seconds(true, false, 5.0, 1.0), 4.0);
  EXPECT_TRUE(
      std::isinf(sampler_wait_seconds(true, false, std::numeric_limits<double>::infinity(), 1.0)));
  EXPECT_DOUBLE_EQ(sampler_wait_seconds(true, true, std::numeric_limits<double>::infinity(), 1.0),
                   1.0);
}

// The sampling loop against a simulated clock: waits move the clock on as
// poll would (whole milliseconds, plus one), samples may take time.
struct FakeSampler {
  // The only clock the loop sees; it moves in wait and, where a sample has a cost, in take_sample.
  std::int64_t now_ns = 0;
  std::vector<double> samples;  // sampler time of each sample
  std::vector<double> waits;
  std::int64_t stop_at_ns = std::numeric_limits<std::int64_t>::max();
  std::function<std::int64_t(std::size_t)> sample_cost_ns = [](std::size_t) { return 0; };
  int loop_checks = 0;

  // The callbacks hold a pointer to this object, so it must stay in place and outlive the loop
  // that is given the world.
  SamplerWorld world() {
    SamplerWorld w;
    w.elapsed = [this] { return std::chrono::nanoseconds(now_ns); };
    w.take_sample = [this] {
      // The time is noted before the cost is added, so samples holds when each one began; the cost
      // function gets the zero-based index of the sample just stored.
      samples.push_back(sampler_seconds(std::chrono::nanoseconds(now_ns)));
      now_ns += sample_cost_ns(samples.size() - 1);
    };
    w.wait = [this](double seconds) {
      waits.push_back(seconds);
      const timespec start = {0, 0};
      const double remaining = seconds_until(wait_deadline(start, seconds), start);
      std::int64_t step = static_cast<std::int64_t>(sampler_poll_timeout_ms(remaining)) * 1000000;
      // A product of 9e18 or more might not fit an int64_t, so such a wait falls back to the poll
      // timeout.
      const std::int64_t exact =
          remaining * 1e9 < 9e18 ? static_cast<std::int64_t>(remaining * 1e9) : step;
      // The clock moves by the remaining time, at least 1 ms and at most the poll timeout: 0.5 s
      // has a 501 ms timeout and moves 500 ms. The lower bound keeps tiny waits from standing
      // still.
      now_ns += std::min(step, std::max<std::int64_t>(exact, 1000000));
    };
    w.stop_requested = [this] {
      // A loop that goes round without waiting never moves the clock: end it
      // and let the test see the count.
      return ++loop_checks > 100000 || now_ns >= stop_at_ns;
    };
    return w;
  }
};

TEST(SamplerLoop, FirstSampleAtOnceThenOnePerInterval) {
  FakeSampler fake;
  // 2.2 s lies between the fifth sample at 2.0 and the sixth at 2.5, so small clock differences
  // cannot change the count. The stop is seen after the last wait, before a sixth sample is taken.
  fake.stop_at_ns = 2'200'000'000;
  const SamplerEnd end = run_sampler_loop({true, false, 0.5}, fake.world());
  EXPECT_EQ(end, SamplerEnd::StopRequested);
  ASSERT_EQ(fake.samples.size(), 5u);
  for (std::size_t i = 0; i < fake.samples.size(); ++i) {
    EXPECT_NEAR(fake.samples[i], 0.5 * static_cast<double>(i), 0.0015) << i;
  }
  EXPECT_LT(fake.loop_checks, 20);
  for (double wait : fake.waits) EXPECT_GT(wait, 0);
}

TEST(SamplerLoop, ScreenshotAtTwoSecondsAfterTheSamplesDueBefore) {
  FakeSampler fake;
  const SamplerEnd end = run_sampler_loop({true, true, 0.5}, fake.world());
  EXPECT_EQ(end, SamplerEnd::ScreenshotDue);
  ASSERT_EQ(fake.samples.size(), 4u);  // 0, 0.5, 1.0, 1.5: none at the capture itself
  EXPECT_GE(sampler_seconds(std::chrono::nanoseconds(fake.now_ns)), 2.0);
  EXPECT_LT(sampler_seconds(std::chrono::nanoseconds(fake.now_ns)), 2.002);

  // With logging off the interval of 5.0 must not matter: the loop waits for the screenshot alone.
  FakeSampler only;
  EXPECT_EQ(run_sampler_loop({false, true, 5.0}, only.world()), SamplerEnd::ScreenshotDue);
  EXPECT_TRUE(only.samples.empty());
  EXPECT_LE(only.waits.size(), 2u);
  EXPECT_GE(sampler_seconds(std::chrono::nanoseconds(only.now_ns)), 2.0);
}

TEST(SamplerLoop, StopIsSeenBeforeAnythingElse) {
  FakeSampler fake;
  fake.stop_at_ns = 0;
  EXPECT_EQ(run_sampler_loop({true, true, 0.5}, fake.world()), SamplerEnd::StopRequested);
  EXPECT_EQ(fake.samples.size(), 1u) << "the first sample is written before the loop";
  EXPECT_TRUE(fake.waits.empty());
}

TEST(SamplerLoop, AStallGivesOneLateRowThenANewSchedule) {
  FakeSampler fake;
  fake.stop_at_ns = 3'000'000'000;
  // The first sample ends at 1.3 s. The one due at 0.5 is taken then, the one due at 1.0 is
  // dropped, and 1.3 + 0.5 starts the new schedule of 1.8, 2.3 and 2.8.
  fake.sample_cost_ns = [](std::size_t index) { return index == 0 ? 1'300'000'000 : 0; };
  run_sampler_loop({true, false, 0.5}, fake.world());
  ASSERT_EQ(fake.samples.size(), 5u);
  const double expected[] = {0.0, 1.3, 1.8, 2.3, 2.8};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(fake.samples[i], expected[i], 0.0015) << i;
}

TEST(SamplerLoop, EndlessIntervalBlocksInsteadOfSpinning) {
  for (double interval : {std::numeric_limits<double>::infinity(), 1e300}) {
    for (bool screenshot : {false, true}) {
      FakeSampler fake;
      fake.stop_at_ns = 60LL * 24 * 3600 * 1'000'000'000;  // sixty days
      run_sampler_loop({true, screenshot, interval}, fake.world());
      // A wait cut short by the poll limit ends with no sample due, so the loop has to wait again
      // instead of adding a row.
      EXPECT_EQ(fake.samples.size(), 1u);
      if (screenshot) {
        EXPECT_GE(fake.now_ns, 2'000'000'000);
        EXPECT_LT(fake.now_ns, 60LL * 24 * 3600 * 1'000'000'000) << "stopped for the screenshot";
      } else {
        // Each wait lasts the longest poll (almost 25 days): three cover sixty days.
        EXPECT_LE(fake.waits.size(), 3u) << interval;
      }
      EXPECT_LT(fake.loop_checks, 10) << interval;
    }
  }
}

}  // namespace
