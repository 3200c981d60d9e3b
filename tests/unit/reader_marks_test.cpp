// The marks sensor readers leave for later runs: a live reader's operation
// that has gone on too long is taken as slow, a young one is not, a mark of
// another mount namespace means nothing here, and the mark of a reader that
// is gone is removed by whoever finds it. Readers are stood in for by child
// processes that hold their marks as a reader does.
#include "sensors/reader_marks.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "sensors/sysfs_child.h"
#include "tests/support/test_util.h"

namespace {

constexpr std::int64_t kSecond = 1000000000;
const std::string kStuckPath = "/sys/class/hwmon/hwmon4/temp1_input";

std::vector<std::string> marks_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* directory = opendir(dir.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = readdir(directory)) {
    if (std::string(entry->d_name).rfind("reader-", 0) == 0) names.push_back(entry->d_name);
  }
  closedir(directory);
  return names;
}

// A reader stand-in: a child that holds `mark` with an operation on
// kStuckPath begun `age_ns` ago, and waits to be killed.
pid_t hold_mark(MarkFile& mark, std::int64_t age_ns) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    mark_reader_pid(mark.mark);
    mark_begin(mark.mark, SysfsOperation::Read, kStuckPath, monotonic_ns() - age_ns);
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  const bool started = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  drop_reader_mark(mark, false);  // the watcher's copy goes; the reader's lock keeps it
  return started ? child : -1;
}

void end(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

SysfsAnswers taken(const std::string& dir) {
  SysfsAnswers answers;
  take_stuck_marks(dir, kSecond, monotonic_ns(), answers);
  return answers;
}

TEST(ReaderMarks, ALiveReaderStuckTooLongIsTakenAsSlowAndAGoneOnesMarkIsRemoved) {
  TempDir home;
  const std::string dir = home.file("marks");  // made by the first mark
  MarkFile stuck = make_reader_mark(dir);
  ASSERT_GE(stuck.fd, 0);
  struct stat info {};
  ASSERT_EQ(stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const std::string mark_path = stuck.path;
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const pid_t reader = hold_mark(stuck, 3 * kSecond);
  ASSERT_GT(reader, 0);

  SysfsAnswers answers = taken(dir);
  ASSERT_EQ(answers.files.count(kStuckPath), 1u);
  EXPECT_EQ(answers.files[kStuckPath].status, SysfsStatus::Slow);
  EXPECT_GE(answers.files[kStuckPath].stuck_since, before);
  EXPECT_LE(answers.files[kStuckPath].stuck_since, before + 1);

  // The same mark as another mount namespace made it: its path is not ours.
  const int fd = open(mark_path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  void* memory = mmap(nullptr, sizeof(ReaderMark), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* mark = static_cast<ReaderMark*>(memory);
  const std::uint64_t ours = mark->mount_namespace;
  EXPECT_NE(ours, 0u);
  mark->mount_namespace = ours + 1;
  EXPECT_TRUE(taken(dir).files.empty());
  mark->mount_namespace = ours;
  // An operation that ends is no longer there to be taken.
  mark_end(mark);
  EXPECT_TRUE(taken(dir).files.empty());
  munmap(memory, sizeof(ReaderMark));
  close(fd);
  EXPECT_EQ(marks_in(dir).size(), 1u);

  // Gone, its lock went with it: the next look removes its mark.
  end(reader);
  EXPECT_TRUE(taken(dir).files.empty());
  EXPECT_TRUE(marks_in(dir).empty());
}

TEST(ReaderMarks, AYoungOperationOfALiveReaderIsNotTaken) {
  TempDir home;
  MarkFile young = make_reader_mark(home.file("marks"));
  ASSERT_GE(young.fd, 0);
  const pid_t reader = hold_mark(young, kSecond / 10);
  ASSERT_GT(reader, 0);
  // Another run's reader at work, not stuck: it is not this run's to skip.
  EXPECT_TRUE(taken(home.file("marks")).files.empty());
  end(reader);
}

TEST(ReaderMarks, ADirectoryOthersMayWriteIsNotUsed) {
  TempDir home;
  const std::string dir = home.file("marks");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  MarkFile none = make_reader_mark(dir);
  EXPECT_LT(none.fd, 0);
  EXPECT_EQ(none.mark, nullptr);
  EXPECT_TRUE(marks_in(dir).empty());
  // And a mark planted there is not believed.
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  MarkFile planted = make_reader_mark(dir);
  ASSERT_GE(planted.fd, 0);
  const pid_t reader = hold_mark(planted, 3 * kSecond);
  ASSERT_GT(reader, 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  EXPECT_TRUE(taken(dir).files.empty());
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  EXPECT_EQ(taken(dir).files.size(), 1u);
  end(reader);
}

}  // namespace
