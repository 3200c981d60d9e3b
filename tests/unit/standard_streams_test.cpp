// Closed standard descriptors taken over before anything else can get them,
// and the end of a run whose answer on standard output could not be written.
#include "process/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// What descriptor `fd` is in this process: "closed", or its target and the
// access mode it was opened with.
std::string describe(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return "closed";
  char target[256] = {};
  const ssize_t n =
      readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  std::string text = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
  switch (flags & O_ACCMODE) {
    case O_RDONLY:
      return text + " read-only";
    case O_WRONLY:
      return text + " write-only";
    default:
      return text + " read-write";
  }
}

// In a child process: closes `closed`, calls open_standard_descriptors and
// describes what then stands at 0, 1 and 2, whether reading standard input
// and writing standard output and error fail as on a closed descriptor, and
// whether the next file opened gets a number above 2. The child's answer comes back
// through a pipe above 2.
std::string after_opening(const std::vector<int>& closed) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    for (const int fd : closed) close(fd);
    std::string text = open_standard_descriptors() ? "opened" : "failed";
    for (int fd = 0; fd <= 2; ++fd) text += "|" + std::to_string(fd) + " " + describe(fd);
    char byte;
    for (const int fd : closed) {
      const ssize_t n = fd == 0 ? read(fd, &byte, 1) : write(fd, "x", 1);
      text += "|" + std::to_string(fd) + (n < 0 && errno == EBADF ? " refuses" : " lets through");
    }
    const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
    text += next > 2 ? std::string("|next above 2") : "|next " + std::to_string(next);
    const ssize_t ignored = write(report[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

TEST(OpenStandardDescriptors, ClosedOnesGetDevNullThatRefusesTheirUse) {
  struct Case {
    std::vector<int> closed;
    std::string expected;
  };
  const std::string in = "0 /dev/null write-only", out = "1 /dev/null read-only",
                    err = "2 /dev/null read-only";
  const Case cases[] = {
      {{0},
       "opened|" + in + "|" + describe(1).insert(0, "1 ") + "|" + describe(2).insert(0, "2 ") +
           "|0 refuses|next above 2"},
      {{1},
       "opened|" + describe(0).insert(0, "0 ") + "|" + out + "|" + describe(2).insert(0, "2 ") +
           "|1 refuses|next above 2"},
      {{2},
       "opened|" + describe(0).insert(0, "0 ") + "|" + describe(1).insert(0, "1 ") + "|" + err +
           "|2 refuses|next above 2"},
      {{1, 2},
       "opened|" + describe(0).insert(0, "0 ") + "|" + out + "|" + err +
           "|1 refuses|2 refuses|next above 2"},
      {{0, 1, 2},
       "opened|" + in + "|" + out + "|" + err + "|0 refuses|1 refuses|2 refuses|next above 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(after_opening(c.closed), c.expected);
  }
}

TEST(OpenStandardDescriptors, OpenOnesAreLeftAsTheyAre) {
  const std::string before = "opened|0 " + describe(0) + "|1 " + describe(1) + "|2 " + describe(2);
  const std::string after = after_opening({});
  EXPECT_EQ(after.substr(0, after.find("|next ")), before);
}

// A stream whose descriptor refuses writes, as a standard output that was
// closed when the program started ends up after open_standard_descriptors.
std::FILE* stream_on_closed_output() {
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::FILE* stream = fdopen(fd, "w");
  const int refusing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  dup2(refusing, fd);
  close(refusing);
  return stream;
}

TEST(CloseStandardOutput, SaysWhenTheAnswerDidNotGoOut) {
  TempDir dir;
  struct Case {
    const char* name;
    std::FILE* out;
    const char* text;
    bool went_out;
    std::string said;
  };
  const Case cases[] = {
      {"a full disk", std::fopen("/dev/full", "w"), "usage: ...\n", false,
       "prog: cannot write to standard output: No space left on device\n"},
      {"a closed output", stream_on_closed_output(), "prog 1.0.0\n", false,
       "prog: cannot write to standard output: Bad file descriptor\n"},
      {"a file", std::fopen(dir.file("out").c_str(), "w"), "prog 1.0.0\n", true, ""},
      {"a full disk, nothing written", std::fopen("/dev/full", "w"), "", true, ""},
      {"a closed output, nothing written", stream_on_closed_output(), "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.out, nullptr);
    CapturedStream err;
    std::fputs(c.text, c.out);
    EXPECT_EQ(close_standard_output("prog", c.out, err.get()), c.went_out);
    EXPECT_EQ(err.contents(), c.said);
  }
  EXPECT_EQ(read_file(dir.file("out")), "prog 1.0.0\n");
}

// A write that failed at once (a line-buffered terminal that went away)
// still fails the close, even when its reason is gone with the buffer.
TEST(CloseStandardOutput, AnEarlierFailedWriteCounts) {
  std::FILE* out = std::fopen("/dev/full", "w");
  ASSERT_NE(out, nullptr);
  std::fputs("usage: ...\n", out);
  ASSERT_NE(std::fflush(out), 0);
  CapturedStream err;
  EXPECT_FALSE(close_standard_output("prog", out, err.get()));
  EXPECT_EQ(err.contents(), "prog: cannot write to standard output\n");
}

}  // namespace
