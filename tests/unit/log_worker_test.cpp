// The window's log reader: a child process reads or appends to the log and
// sends back what it found, which must be what a read in the window's own
// process would have given; a child that cannot be started is said, with
// nothing read in this process.
#include <gtest/gtest.h>

#include "app/log_worker.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "history/log_line.h"
#include "tests/support/test_util.h"

namespace {

std::string log_lines(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    text += history_line(1700000000 + 60 * i, 30.0 + (i % 40) / 4.0);
  }
  return text;
}

bool same_source(const LogSource& a, const LogSource& b) {
  return a.status == b.status && a.error == b.error && a.file.device == b.file.device &&
         a.file.inode == b.file.inode && a.file.size == b.file.size &&
         a.file.modified_ns == b.file.modified_ns;
}

bool same_readings(const std::vector<HistoryReading>& a, const std::vector<HistoryReading>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool both_nan = std::isnan(a[i].temp_c) && std::isnan(b[i].temp_c);
    if (a[i].time != b[i].time || (!both_nan && a[i].temp_c != b[i].temp_c)) return false;
  }
  return true;
}

// The monotonic clock the jobs' deadlines are on.
std::int64_t now_ms() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// Runs `task` to its end (at most 5 s) and returns how it ended.
LogJobEnd run_task(LogTask task, LogAnswer& answer) {
  LogJob job;
  int error = 0;
  const LogJobStart start = start_log_job(job, std::move(task), now_ms(), 5000, error);
  EXPECT_EQ(start, LogJobStart::Started) << std::strerror(error);
  if (start != LogJobStart::Started) return LogJobEnd::Failed;
  EXPECT_TRUE(log_job_running(job));
  const LogJobEnd end = wait_log_job(job, 5000, answer);
  EXPECT_FALSE(log_job_running(job));
  EXPECT_EQ(log_job_wait_ms(job, 0), -1);
  return end;
}

TEST(LogWorker, AReadGivesWhatAReadHereWouldGive) {
  TempDir dir;
  write_file(dir.file("short.log"), log_lines(0, 3));
  // More readings than are kept, a junk line and a NaN among them.
  write_file(dir.file("long.log"),
             log_lines(0, 700) + "junk\n1700999999 nan\n" + log_lines(800, 5));
  write_file(dir.file("empty.log"), "");
  ASSERT_EQ(mkdir(dir.file("a-directory").c_str(), 0755), 0);
  const char* names[] = {"short.log", "long.log", "empty.log", "missing.log", "a-directory"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    LogAnswer answer;
    ASSERT_EQ(run_task({LogTask::Kind::Read, path, {}}, answer), LogJobEnd::Answered);
    const HistoryRead here = read_history_file(path);
    EXPECT_TRUE(same_source(answer.read.source, here.source));
    EXPECT_TRUE(same_readings(answer.read.readings, here.readings));
    EXPECT_EQ(answer.read.unread_bytes, here.unread_bytes);
  }
}

TEST(LogWorker, AnAppendIsMadeThenTheLogIsRead) {
  TempDir dir;
  struct Case {
    std::string path;
    AppendOutcome outcome;
    std::size_t readings;  // in the answer's read
  };
  write_file(dir.file("old.log"), log_lines(0, 2));
  ASSERT_EQ(mkdir(dir.file("dir.log").c_str(), 0755), 0);
  const Case cases[] = {
      {dir.file("old.log"), AppendOutcome::Appended, 3},
      {dir.file("new/dirs/heat.log"), AppendOutcome::Appended, 1},  // made with its directories
      {dir.file("dir.log"), AppendOutcome::CannotOpen, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LogAnswer answer;
    ASSERT_EQ(run_task({LogTask::Kind::Append, c.path, log_lines(10, 1)}, answer),
              LogJobEnd::Answered);
    EXPECT_EQ(answer.append.outcome, c.outcome);
    ASSERT_EQ(answer.read.readings.size(), c.readings);
    if (c.readings > 0) {
      EXPECT_EQ(answer.read.readings.back().time, 1700000000 + 600);
    }
  }
  EXPECT_EQ(read_file(dir.file("old.log")), log_lines(0, 2) + log_lines(10, 1));
}

// Without a pipe there is no child: the job is not started and says why,
// and nothing is read in this process instead.
TEST(LogWorker, NoDescriptorsLeftMeansNoJob) {
  TempDir dir;
  write_file(dir.file("heat.log"), log_lines(0, 3));
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit tight = before;
  tight.rlim_cur = 3;  // the standard streams are all there is room for
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  LogJob job;
  int error = 0;
  const LogJobStart start =
      start_log_job(job, {LogTask::Kind::Read, dir.file("heat.log"), {}}, 0, 5000, error);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(start, LogJobStart::CannotStart);
  EXPECT_EQ(error, EMFILE);
  EXPECT_FALSE(log_job_running(job));
  EXPECT_EQ(job.fd, -1);
}

// The deadline: the loop may sleep until it, no longer; a job given up on
// is no longer running, and what its child sent is not taken for an answer.
TEST(LogWorker, AJobIsDueAtItsDeadlineAndCanBeGivenUpOn) {
  TempDir dir;
  write_file(dir.file("heat.log"), log_lines(0, 3));
  LogJob job;
  int error = 0;
  ASSERT_EQ(start_log_job(job, {LogTask::Kind::Read, dir.file("heat.log"), {}}, 1000, 2000, error),
            LogJobStart::Started);
  EXPECT_EQ(log_job_wait_ms(job, 1000), 2000);
  EXPECT_EQ(log_job_wait_ms(job, 2500), 500);
  EXPECT_EQ(log_job_wait_ms(job, 9000), 0);
  abandon_log_job(job);
  EXPECT_FALSE(log_job_running(job));
  LogAnswer answer;
  EXPECT_EQ(serve_log_job(job, 1000, answer), LogJobEnd::Failed);
  EXPECT_TRUE(answer.read.readings.empty());
}

}  // namespace
