// The one writer of history lines: whole lines from one write, torn ends
// repaired, short writes undone, anything but a regular file refused.
#include "history/log_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "app/loaded_history.h"
#include "tests/support/test_util.h"
#include "tests/support/xvfb_server.h"

namespace {

// Builds `count` lines one minute apart, with temperatures cycling from 40.0 to 59.0:
// lines_from(1700000000, 3) ends with "1700000120 42.0". With a ten-digit time each line is 16
// bytes, newline included.
std::string lines_from(long first, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += history_line(first + 60L * i, 40.0 + i % 20);
  return text;
}

// Every line of `text` as the writers write it: "<digits> <digits>.<digit>".
bool whole_line(const std::string& line) {
  HistoryReading reading{};
  if (!parse_history_line(line.c_str(), reading)) return false;
  // Writing the reading again must give back the same bytes, so a line such as "1 2.50" is
  // rejected even if it parses, because it comes back as "1 2.5".
  return history_line(reading.time, reading.temp_c) == line + "\n";
}

TEST(AppendHistoryLines, AppendsAndCreatesTheMissingDirectories) {
  TempDir dir;
  const std::string path = dir.file("a/b/heat.log");
  const std::string lines = lines_from(1700000000, 3);
  AppendResult result = append_history_lines(path, lines);
  EXPECT_EQ(result.outcome, AppendOutcome::Appended);
  result = append_history_lines(path, history_line(1, 2.5));
  EXPECT_EQ(result.outcome, AppendOutcome::Appended);
  EXPECT_EQ(read_file(path), lines + "1 2.5\n");
}

TEST(AppendHistoryLines, ALineTornBySomeoneElseIsEndedFirst) {
  struct Case {
    const char* before;
    const char* after;
  };
  // A newline goes in first only when the file has bytes and the last of them is not a newline:
  // "x" gets one, an empty file does not, and a carriage return does not count as a line end.
  const Case cases[] = {
      {"", "5 1.0\n"},
      {"1 2.0\n", "1 2.0\n5 1.0\n"},
      {"1 2.0\n17000", "1 2.0\n17000\n5 1.0\n"},  // half a line, glued onto nothing
      {"x", "x\n5 1.0\n"},
      {"1 2.0\r", "1 2.0\r\n5 1.0\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string path = dir.file("torn.log");
    write_file(path, c.before);
    ASSERT_EQ(append_history_lines(path, "5 1.0\n").outcome, AppendOutcome::Appended);
    EXPECT_EQ(read_file(path), c.after);
  }
}

TEST(AppendHistoryLines, RefusesWhatIsNotARegularFileWithoutBlocking) {
  alarm(20);  // an open that blocks fails the test instead of hanging it
  TempDir dir;
  const std::string lonely_fifo = dir.file("no-reader.fifo");
  ASSERT_EQ(mkfifo(lonely_fifo.c_str(), 0600), 0);
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string directory = dir.file("dir");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  const std::string file = dir.file("file");
  write_file(file, "keep\n");

  struct Case {
    std::string path;
    AppendOutcome outcome;
    int error;
    std::string message;
  };
  const Case cases[] = {
      {lonely_fifo, AppendOutcome::CannotOpen, ENXIO,
       "heatlog: cannot open " + lonely_fifo + " for append\n"},
      {fifo, AppendOutcome::NotRegularFile, 0, "heatlog: " + fifo + " is not a regular file\n"},
      {"/dev/null", AppendOutcome::NotRegularFile, 0, "heatlog: /dev/null is not a regular file\n"},
      {"/dev/full", AppendOutcome::NotRegularFile, 0, "heatlog: /dev/full is not a regular file\n"},
      {directory, AppendOutcome::CannotOpen, EISDIR,
       "heatlog: cannot open " + directory + " for append\n"},
      {file + "/below.log", AppendOutcome::CannotOpen, ENOTDIR,
       "heatlog: cannot open " + file + "/below.log for append\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const AppendResult result = append_history_lines(c.path, "1 2.0\n");
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(append_failure_line(c.path, result), c.message);
  }
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // nothing went into the pipe
  close(reader);
  EXPECT_EQ(read_file(file), "keep\n");
  alarm(0);
}

TEST(AppendHistoryLines, APathLongerThan1023BytesIsRefusedNotCut) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 800) {
    deep += "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  const std::string fits = deep + "/" + std::string(1023 - deep.size() - 1, 'f');
  ASSERT_EQ(append_history_lines(fits, "1 2.0\n").outcome, AppendOutcome::Appended);
  // Cut to 1023 bytes, the longer path would name the file above.
  const AppendResult result = append_history_lines(fits + "x", "3 4.0\n");
  EXPECT_EQ(result.outcome, AppendOutcome::CannotOpen);
  EXPECT_EQ(result.error, ENAMETOOLONG);
  EXPECT_EQ(read_file(fits), "1 2.0\n");
  EXPECT_FALSE(file_exists(fits + "x"));
  // Nor is any directory of a refused path created.
  const std::string nested = deep + "/" + std::string(300, 'n') + "/" + std::string(200, 'm');
  EXPECT_EQ(append_history_lines(nested, "1 2.0\n").outcome, AppendOutcome::CannotOpen);
  EXPECT_FALSE(file_exists(deep + "/" + std::string(300, 'n')));
}

// Runs `body` in a child process and returns its exit status (-1 when it
// did not exit normally).
template <typename Body>
int in_child(Body body) {
  // Emptied before the fork, so that output still buffered is not copied into the child and
  // printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  // _exit ends the child without running destructors or exit handlers that belong to the parent,
  // such as the destructor of the test's TempDir.
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(AppendHistoryLines, AShortWriteIsCutBackToWhereItBegan) {
  struct Case {
    const char* name;
    std::string before;
    std::string lines;
  };
  const Case cases[] = {
      {"one line", lines_from(1600000000, 10), history_line(1700000000, 45.5)},
      {"a mock run of 512 lines", lines_from(1600000000, 10), lines_from(1700000000, 512)},
      {"after a torn line", lines_from(1600000000, 10) + "16000", history_line(1700000000, 45.5)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("limited.log");
    write_file(path, c.before);
    // The file may grow by 7 bytes only: the write falls short.
    const int status = in_child([&] {
      signal(SIGXFSZ, SIG_IGN);
      const rlim_t bytes = c.before.size() + 7;
      struct rlimit limit {
        bytes, bytes
      };
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
      const AppendResult result = append_history_lines(path, c.lines);
      if (result.outcome != AppendOutcome::CannotWrite) return 101;
      if (append_failure_line(path, result) !=
          "heatlog: cannot write " + path + ": File too large\n")
        return 102;
      return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path), c.before);
  }
}

// A write that fails on a log the append created (no byte may be added: a
// file size limit of 0) takes back the log and the directories made for it,
// and only those.
TEST(AppendHistoryLines, AFailedFirstWriteLeavesNothingItMade) {
  struct Case {
    const char* present;       // an existing directory, or ""
    const char* existing_log;  // an existing log's contents, or nullptr
    const char* log;
    const char* gone;  // what must not be there afterwards, or ""
  };
  const Case cases[] = {
      {"", nullptr, "heat.log", "heat.log"},
      {"", nullptr, "a/b/heat.log", "a"},
      {"a", nullptr, "a/b/heat.log", "a/b"},
      {"", "", "heat.log", ""},  // an empty log someone else made stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    TempDir dir;
    if (*c.present) {
      ASSERT_EQ(mkdir(dir.file(c.present).c_str(), 0700), 0);
    }
    const std::string path = dir.file(c.log);
    if (c.existing_log) write_file(path, c.existing_log);
    const int status = in_child([&] {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        0, 0
      };
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
      const AppendResult result = append_history_lines(path, history_line(1700000000, 45.5));
      if (result.outcome != AppendOutcome::CannotWrite || result.error != EFBIG) return 101;
      return 0;
    });
    EXPECT_EQ(status, 0);
    if (*c.gone) {
      EXPECT_FALSE(file_exists(dir.file(c.gone)));
    }
    if (*c.present) {
      EXPECT_TRUE(file_exists(dir.file(c.present)));
    }
    EXPECT_EQ(file_exists(path), c.existing_log != nullptr);
    // The same append with room to write makes it all.
    EXPECT_EQ(append_history_lines(path, "1 2.0\n").outcome, AppendOutcome::Appended);
    EXPECT_EQ(read_file(path), std::string(c.existing_log ? c.existing_log : "") + "1 2.0\n");
  }
}

TEST(AppendHistoryLines, FortyWritersAtOnceLoseAndGlueNothing) {
  TempDir dir;
  const std::string path = dir.file("shared/heat.log");
  constexpr int kWriters = 40;
  constexpr int kRounds = 25;
  // The children block reading this pipe until its last write end closes, and then all get end of
  // file at once.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Every child must drop its inherited write end, or the gate would stay shut for itself and
      // the others.
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) != 0) _exit(100);  // all start when the gate closes
      // Writer w starts at time 1700000000 + 1000 * w, which the parent later divides back: writer
      // 39 in round 24 writes "1700039024 41.4", and 39024 / 1000 gives 39. Rounds must stay below
      // 1000 to keep the writers' ranges apart.
      for (int round = 0; round < kRounds; ++round) {
        // Lines of different lengths, so a glued or split line cannot parse
        // back into what a writer wrote.
        const std::string line = history_line(1700000000L + w * 1000 + round, w + round / 10.0);
        if (append_history_lines(path, line).outcome != AppendOutcome::Appended) _exit(101);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = read_file(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kRounds));
  // The total alone could hide one writer's lost line behind another's repeated one, so lines are
  // also counted for each writer.
  std::vector<int> per_writer(kWriters, 0);
  for (const std::string& line : lines) {
    ASSERT_TRUE(whole_line(line)) << line;
    HistoryReading reading{};
    parse_history_line(line.c_str(), reading);
    const long writer = (reading.time - 1700000000L) / 1000;
    ASSERT_TRUE(writer >= 0 && writer < kWriters) << line;
    ++per_writer[static_cast<std::size_t>(writer)];
  }
  for (int count : per_writer) EXPECT_EQ(count, kRounds);
}

// A tiny tmpfs in a private mount namespace, filled to the last byte: no
// write may leave part of a line, and once space returns every line is whole.
TEST(AppendHistoryLines, AFullDiskLeavesOnlyWholeLines) {
  TempDir dir;
  const std::string mount_point = dir.file("tiny");
  ASSERT_EQ(mkdir(mount_point.c_str(), 0700), 0);
  // The tmpfs is visible only inside the child's mount namespace, so the child sends the log back
  // through this pipe.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  // 0 passed; 10 and up a failed step; 77 no mount namespace allowed.
  const int status = in_child([&]() -> int {
    close(report[0]);
    if (unshare(CLONE_NEWNS) != 0) return 77;
    // Without this, the mount made next could propagate to the namespace the tests were started
    // from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=8k") != 0) return 77;
    const std::string log = mount_point + "/heat.log";
    const std::string filler = mount_point + "/filler";
    // Lines of several lengths, so that the disk can run out in the middle
    // of one.
    if (append_history_lines(log, lines_from(1600000000, 3) + "1 2.0\n").outcome !=
        AppendOutcome::Appended)
      return 10;
    // Fill every block that is left.
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 11;
    const std::string block(512, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    // Closed now so that the later unlink really frees the blocks; an open descriptor would keep
    // them in use.
    close(fd);
    // Single lines and whole mock runs, until the log's last block is full.
    int failed = 0;
    for (int i = 0; i < 400; ++i) {
      // A run of 512 lines of 16 bytes is 8192 bytes, the whole size of the tmpfs, so it cannot
      // fit beside what is there and has to be undone each time. Single lines are 16 or 18 bytes
      // long, so the space left does not shrink in equal steps.
      const std::string lines = i % 7 == 0 ? lines_from(1650000000 + i, 512)
                                           : history_line(1700000000 + i, i % 3 ? 45.5 : -100.5);
      const AppendResult result = append_history_lines(log, lines);
      if (result.outcome == AppendOutcome::CannotWrite) {
        if (append_failure_line(log, result) !=
            "heatlog: cannot write " + log + ": No space left on device\n")
          return 12;
        ++failed;
      } else if (result.outcome != AppendOutcome::Appended) {
        return 13;
      }
    }
    // Without one failed append the disk never ran full, and the checks on the log would prove
    // nothing.
    if (failed == 0) return 14;
    if (unlink(filler.c_str()) != 0) return 15;
    if (append_history_lines(log, history_line(1800000000, 50.0)).outcome !=
        AppendOutcome::Appended)
      return 16;
    const std::string text = read_file(log);
    // The parent reads only after in_child has waited for this process, so the text must fit into
    // the pipe's buffer. The log is at most 8 KiB, below the usual 64 KiB on Linux.
    if (write(report[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 17;
    return 0;
  });
  // While the parent holds a write end itself, the read loop below would never see end of file.
  close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(report[0]);
  if (status == 77) {
    if (running_in_ci()) FAIL() << "a private mount namespace is needed in CI";
    GTEST_SKIP() << "skipping: no private mount namespace allowed here";
  }
  ASSERT_EQ(status, 0);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(text.back(), '\n');
  for (const std::string& line : lines) EXPECT_TRUE(whole_line(line)) << line;
  // The line written after space returned stands by itself, so no failed append left a piece in
  // front of it.
  EXPECT_EQ(lines.back(), "1800000000 50.0");
}

}  // namespace
