// Reads that cannot hang their caller, against files that really do not
// answer: the tests' FUSE file system, mounted in this test's own private
// mount namespace (root, as in CI), whose slow files answer only after a
// delay however the reader is interrupted or killed.
#include "sensors/bounded_sysfs.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/slow_files.h"
#include "tests/support/test_util.h"

namespace {

using std::chrono::milliseconds;

// The children given up on now, by the path each is stuck on.
std::vector<AbandonedSysfsReads::Child> abandoned_now() {
  AbandonedSysfsReads& abandoned = abandoned_sysfs_reads();
  std::lock_guard<std::mutex> lock(abandoned.mutex);
  return abandoned.children;
}

pid_t abandoned_on(const std::string& path) {
  for (const AbandonedSysfsReads::Child& child : abandoned_now()) {
    if (child.path == path) return child.pid;
  }
  return -1;
}

struct Visit {
  std::vector<SysfsFile> files;
  double seconds = 0;
};

// Reads `paths` in one bounded visit and reads the answers back; the readers
// leave their marks in `marks_dir` (none when empty).
Visit read_bounded(const std::vector<std::string>& paths, SysfsDeadlines deadlines,
                   const std::string& marks_dir = {}) {
  const auto start = std::chrono::steady_clock::now();
  const SysfsReader answered = bounded_sysfs_visit(
                                   [&paths](const SysfsReader& reader) {
                                     for (const std::string& path : paths) reader.read(path);
                                   },
                                   deadlines, marks_dir)
                                   .answers;
  Visit visit;
  visit.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const std::string& path : paths) visit.files.push_back(answered.read(path));
  return visit;
}

class BoundedSysfs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A private mount namespace for the whole test program (still one
    // thread here), so no mount of it is ever seen outside.
    if (geteuid() != 0) {
      namespace_error = "not root";
    } else if (unshare(CLONE_NEWNS) != 0) {
      namespace_error = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      namespace_error = std::string("making / private: ") + std::strerror(errno);
    } else {
      in_private_namespace = true;
    }
  }

  void SetUp() override {
    HEATLOG_REQUIRE_SLOW_FILES();
    if (!in_private_namespace) {
      HEATLOG_MISSING_HERE("a private mount namespace for the slow files: " << namespace_error);
    }
    slow_dir = dir.file("slow");
    ASSERT_EQ(mkdir(slow_dir.c_str(), 0755), 0);
    write_file(dir.file("plain"), "1\n");
  }

  // Mounts the slow files at slow_dir; every slow one answers after
  // `delay_ms`.
  void mount_slow(int delay_ms, const std::vector<SlowFile>& files) {
    const RunResult mounted = run_command(slow_files_command(slow_dir, delay_ms, 30, files));
    ASSERT_TRUE(mounted.finished);
    ASSERT_EQ(mounted.status, 0) << mounted.err;
  }

  void TearDown() override {
    if (!slow_dir.empty()) umount2(slow_dir.c_str(), MNT_DETACH);
  }

  static bool in_private_namespace;
  static std::string namespace_error;  // why there is none
  TempDir dir;
  std::string slow_dir;
};
bool BoundedSysfs::in_private_namespace = false;
std::string BoundedSysfs::namespace_error;

TEST_F(BoundedSysfs, AReadThatDoesNotAnswerIsGivenUpOnAndTheRestIsRead) {
  mount_slow(20000, {{"quick", "2\n", false}, {"stuck", "45000\n", true}});
  const std::string stuck = slow_dir + "/stuck";
  const Visit visit = read_bounded({dir.file("plain"), stuck, slow_dir + "/quick"},
                                   {milliseconds(200), milliseconds(5000)});
  ASSERT_EQ(visit.files.size(), 3u);
  EXPECT_EQ(visit.files[0].status, SysfsStatus::Read);
  EXPECT_EQ(visit.files[0].text, "1\n");
  EXPECT_EQ(visit.files[1].status, SysfsStatus::Slow);
  EXPECT_EQ(visit.files[2].status, SysfsStatus::Read);  // read by the next child
  EXPECT_EQ(visit.files[2].text, "2\n");
  EXPECT_LT(visit.seconds, 5.0) << "the visit waited for the stuck read";
  std::printf("a visit with one read stuck for 20 s took %.3f s\n", visit.seconds);
  const pid_t child = abandoned_on(stuck);
  ASSERT_GT(child, 0);

  // Read again (a window clicking again, a sampler's next row): the stuck
  // path answers Slow without another child getting stuck on it.
  const Visit again = read_bounded({stuck}, {milliseconds(200), milliseconds(5000)});
  EXPECT_EQ(again.files[0].status, SysfsStatus::Slow);
  int stuck_children = 0;
  for (const AbandonedSysfsReads::Child& abandoned : abandoned_now()) {
    if (abandoned.path == stuck) ++stuck_children;
  }
  EXPECT_EQ(stuck_children, 1);
  EXPECT_EQ(abandoned_on(stuck), child);
}

TEST_F(BoundedSysfs, AStuckChildHoldsNoDescriptorOfTheCaller) {
  mount_slow(20000, {{"held", "45000\n", true}});
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const Visit visit = read_bounded({slow_dir + "/held"}, {milliseconds(100), milliseconds(1000)});
  EXPECT_EQ(visit.files[0].status, SysfsStatus::Slow);
  ASSERT_GT(abandoned_on(slow_dir + "/held"), 0);
  // With the caller's write end closed the pipe is at its end at once: the
  // child still stuck in its read does not hold a copy (nor one of an X
  // connection, a log or a terminal).
  close(ends[1]);
  pollfd end_of_pipe = {ends[0], POLLIN, 0};
  EXPECT_EQ(poll(&end_of_pipe, 1, 0), 1);
  EXPECT_NE(end_of_pipe.revents & POLLHUP, 0);
  close(ends[0]);
}

TEST_F(BoundedSysfs, TheWholeDeadlineEndsTheVisit) {
  mount_slow(20000, {{"w1", "1\n", true}, {"w2", "2\n", true}, {"w3", "3\n", true}});
  const Visit visit = read_bounded({slow_dir + "/w1", slow_dir + "/w2", slow_dir + "/w3"},
                                   {milliseconds(400), milliseconds(600)});
  for (const SysfsFile& file : visit.files) EXPECT_EQ(file.status, SysfsStatus::Slow);
  EXPECT_LT(visit.seconds, 5.0);
  // w1 was given up on after 400 ms, w2 when the 600 ms were over, and w3
  // was never begun.
  EXPECT_GT(abandoned_on(slow_dir + "/w1"), 0);
  EXPECT_GT(abandoned_on(slow_dir + "/w2"), 0);
  EXPECT_EQ(abandoned_on(slow_dir + "/w3"), -1);
}

TEST_F(BoundedSysfs, AGivenUpChildIsReapedOnceItsReadReturnsAndThePathIsTriedAgain) {
  mount_slow(1500, {{"late", "45000\n", true}});
  const std::string late = slow_dir + "/late";
  EXPECT_EQ(read_bounded({late}, {milliseconds(100), milliseconds(1000)}).files[0].status,
            SysfsStatus::Slow);
  const pid_t first = abandoned_on(late);
  ASSERT_GT(first, 0);
  // Its read answers after 1.5 s; killed already, it ends right then.
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, first, 0));
  ASSERT_GE(exited, 0);
  pollfd ended = {exited, POLLIN, 0};
  ASSERT_EQ(poll(&ended, 1, 10000), 1) << "the given-up child did not end";
  close(exited);
  // The next visit reaps it and reads the file again (which is slow again).
  EXPECT_EQ(read_bounded({late}, {milliseconds(100), milliseconds(1000)}).files[0].status,
            SysfsStatus::Slow);
  const pid_t second = abandoned_on(late);
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  int status = 0;
  EXPECT_EQ(waitpid(first, &status, WNOHANG), -1);  // reaped already: no zombie left
  EXPECT_EQ(errno, ECHILD);
}

TEST(BoundedSysfsPlain, AnswersAsReadingDirectlyWouldIncludingListings) {
  TempDir dir;
  write_file(dir.file("a_input"), "41000\n");
  write_file(dir.file("b_input"), std::string(1000, '7'));
  ASSERT_EQ(mkdir(dir.file("c_input").c_str(), 0755), 0);
  ASSERT_EQ(symlink("a_input", dir.file("d_input").c_str()), 0);
  const std::vector<std::string> paths = {dir.file("a_input"), dir.file("b_input"),
                                          dir.file("c_input"), dir.file("missing")};
  const std::string pattern = dir.path() + "/*_input";
  const SysfsReader answered = bounded_sysfs_visit(
                                   [&](const SysfsReader& reader) {
                                     for (const std::string& path : paths) reader.read(path);
                                     reader.list(pattern, true);
                                   },
                                   {milliseconds(1000), milliseconds(5000)})
                                   .answers;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const SysfsFile bounded = answered.read(path);
    const SysfsFile direct = read_sysfs_file(path);
    EXPECT_EQ(bounded.status, direct.status);
    EXPECT_EQ(bounded.text, direct.text);
    EXPECT_EQ(bounded.whole, direct.whole);
  }
  EXPECT_EQ(answered.read(dir.file("b_input")).whole, false);
  EXPECT_EQ(answered.read(dir.file("c_input")).status, SysfsStatus::Unreadable);
  EXPECT_EQ(answered.read(dir.file("missing")).status, SysfsStatus::Missing);
  const SysfsListing bounded = answered.list(pattern, true);
  const SysfsListing direct = list_sysfs(pattern, true);
  ASSERT_EQ(bounded.entries.size(), 4u);
  ASSERT_EQ(direct.entries.size(), 4u);
  for (std::size_t i = 0; i < direct.entries.size(); ++i) {
    EXPECT_EQ(bounded.entries[i].path, direct.entries[i].path);
    EXPECT_EQ(bounded.entries[i].inode, direct.entries[i].inode);
  }
  // The link and what it leads to are one file.
  EXPECT_EQ(direct.entries[0].inode, direct.entries[3].inode);
  // What the visit did not read reads as not answered.
  EXPECT_EQ(answered.read(dir.file("never")).status, SysfsStatus::Slow);
}

}  // namespace
