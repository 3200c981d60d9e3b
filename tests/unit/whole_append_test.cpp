#include "files/whole_append.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// What the injected write() does on each call, in order; calls beyond the
// script write everything.
enum class Step {
  All,          // the real write of everything
  Half,         // the real write of the first half, then a short count
  FailNoSpace,  // -1 with ENOSPC, nothing written
  Interrupted,  // -1 with EINTR, nothing written
  OtherWriter,  // another writer appends "other\n" first, then -1 with ENOSPC
};

std::vector<Step> script;
std::size_t calls = 0;

ssize_t scripted_write(int fd, const void* data, size_t size) {
  const Step step = calls < script.size() ? script[calls] : Step::All;
  ++calls;
  switch (step) {
    case Step::All:
      return write(fd, data, size);
    case Step::Half:
      return write(fd, data, size / 2);
    case Step::FailNoSpace:
      errno = ENOSPC;
      return -1;
    case Step::Interrupted:
      errno = EINTR;
      return -1;
    case Step::OtherWriter:
      if (write(fd, "other\n", 6) != 6) return -2;
      errno = ENOSPC;
      return -1;
  }
  return -1;
}

// 14 bytes, so that a half is "row,1,2".
const std::string kRecord = "row,1,2,3,4,5\n";

struct AppendCase {
  const char* name;
  std::vector<Step> steps;
  bool written;
  const char* reason;    // for a failure
  std::string contents;  // the file afterwards; it held "old\n" before
};

TEST(AppendWhole, ARecordLandsWholeOrNotAtAll) {
  const AppendCase cases[] = {
      {"one write", {Step::All}, true, "", "old\n" + kRecord},
      {"interrupted, then whole", {Step::Interrupted, Step::All}, true, "", "old\n" + kRecord},
      {"short, then no space: taken back",
       {Step::Half, Step::FailNoSpace},
       false,
       "No space left on device",
       "old\n"},
      {"short twice, no error to name: taken back",
       {Step::Half, Step::Half},
       false,
       "write cut short",
       "old\n"},
      {"short, then the rest after all: whole",
       {Step::Half, Step::All},
       true,
       "",
       "old\n" + kRecord},
      {"nothing written", {Step::FailNoSpace}, false, "No space left on device", "old\n"},
      // Without a lock another writer may append behind the torn part; its
      // line must not be cut off, so the torn part stays.
      {"short, then another writer's line",
       {Step::Half, Step::OtherWriter},
       false,
       "No space left on device",
       "old\nrow,1,2other\n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("log.csv");
    write_file(path, "old\n");
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    script = c.steps;
    calls = 0;
    const WholeAppend result = append_whole(fd, kRecord, scripted_write);
    close(fd);
    EXPECT_EQ(result.written, c.written);
    if (!c.written) {
      EXPECT_STREQ(whole_append_reason(result), c.reason);
    }
    EXPECT_EQ(read_file(path), c.contents);
  }
}

// A real short write: a file size limit that the record crosses. The kernel
// writes up to the limit and refuses the rest with EFBIG. Run in a child,
// since the limit holds for the whole process.
TEST(AppendWhole, AFileSizeLimitCrossedMidRecordLeavesNoTornRecord) {
  TempDir dir;
  const std::string path = dir.file("log.csv");
  write_file(path, "header\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{20, 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) _exit(91);
    // 7 + 10 bytes fit; the next record crosses the limit.
    if (!append_whole(fd, "fits,fit\n\n").written) _exit(92);
    const WholeAppend crossing = append_whole(fd, "crosses,the,limit\n");
    if (crossing.written) _exit(93);
    if (crossing.error != EFBIG) _exit(94);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(path), "header\nfits,fit\n\n");
}

}  // namespace
