// gtest before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "sampler/sampler.h"

#include <signal.h>

#include "tests/support/test_util.h"

namespace {

// Success with nothing opened: the pipe ends and the log descriptor keep their -1.
TEST(StartEventLogging, NothingRequestedDoesNothing) {
  CommonOptions options;
  SamplerShared shared;
  std::string error;
  EXPECT_TRUE(start_event_logging(nullptr, 0, options, shared, error));
  EXPECT_EQ(shared.stop.wake_pipe[0], -1);
  EXPECT_EQ(shared.stop.wake_pipe[1], -1);
  EXPECT_EQ(shared.event_log.log.fd, -1);
}

TEST(StartEventLogging, AnUnusableLogIsReportedAndStartsNothing) {
  TempDir dir;
  write_file(dir.file("log.csv"), "timestamp,app,event,other\n");
  CommonOptions options;
  options.logging_path = dir.file("log.csv");
  SamplerShared shared;
  std::string error;
  EXPECT_FALSE(start_event_logging(nullptr, 0, options, shared, error));
  // rfind with position 0 tests for a prefix, so the rest of the message stays free to change.
  EXPECT_EQ(
      error.rfind("logging file " + options.logging_path + " exists with different header", 0), 0u)
      << error;
  EXPECT_GE(shared.stop.wake_pipe[0], 0) << "the wake pipe comes first";
  EXPECT_EQ(shared.event_log.log.fd, -1);
  // signal returns the previous handler, so getting SIG_DFL back shows that none was installed for
  // SIGTERM by the failed start.
  EXPECT_EQ(signal(SIGTERM, SIG_DFL), SIG_DFL) << "no handler before the log is open";
}

}  // namespace
