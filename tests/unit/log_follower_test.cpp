// The follower on real files under a temporary directory. inotify queues an
// event while the system call that causes it runs, so right after a write
// the descriptor is readable or it never will be for that write.
#include "app/log_follower.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/test_util.h"

namespace {

void append(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

class Follower : public ::testing::Test {
 protected:
  void TearDown() override { unfollow_log(follower); }

  // The descriptor has something to read now.
  bool woken() {
    pollfd p{follower.fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  // Reads what is waiting: true when it concerned the log.
  bool changed() { return take_log_events(follower); }

  TempDir dir;
  LogFollower follower;
};

TEST_F(Follower, SeesAppendsAndTruncationButNothingElseInItsDirectory) {
  const std::string log = dir.file("heat.log");
  append(log, "1700000000 45.0\n");
  const std::string neighbour = dir.file("other.log");
  append(neighbour, "x\n");
  ASSERT_TRUE(follow_log(follower, log));
  EXPECT_FALSE(woken());

  append(neighbour, "more\n");  // a file beside it is written: nobody wakes
  EXPECT_FALSE(woken());

  append(log, "1700000060 46.0\n");
  EXPECT_TRUE(woken());
  EXPECT_TRUE(changed());
  EXPECT_FALSE(woken());  // everything was read
  EXPECT_FALSE(changed());

  // Many appends before anyone reads: one wake-up, one change.
  for (int i = 0; i < 50; ++i) append(log, "1700000120 47.0\n");
  EXPECT_TRUE(changed());
  EXPECT_FALSE(woken());

  ASSERT_EQ(truncate(log.c_str(), 0), 0);
  EXPECT_TRUE(changed());

  // A busy directory: entries beside it come, are renamed and go, and
  // nobody wakes; nor for the log's mode or times changed alone.
  for (int i = 0; i < 20; ++i) {
    const std::string other = dir.file("other-" + std::to_string(i));
    append(other + ".tmp", "x\n");
    ASSERT_EQ(rename((other + ".tmp").c_str(), (other + ".dat").c_str()), 0);
    ASSERT_EQ(unlink((other + ".dat").c_str()), 0);
  }
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
  ASSERT_EQ(rmdir(dir.file("sub").c_str()), 0);
  EXPECT_FALSE(woken());
  ASSERT_EQ(chmod(log.c_str(), 0600), 0);
  ASSERT_EQ(utimes(log.c_str(), nullptr), 0);
  EXPECT_FALSE(changed());
  append(log, "1700000180 48.0\n");  // and it still sees the log's own writes
  EXPECT_TRUE(changed());
}

TEST_F(Follower, FollowsThePathThroughRotationDeletionAndRecreation) {
  const std::string log = dir.file("heat.log");
  append(log, "1700000000 45.0\n");
  ASSERT_TRUE(follow_log(follower, log));

  // Rotation: the log renamed away, a new one in its place. A writer that
  // still holds the old file no longer counts once the watches moved on.
  const int old_file = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(old_file, 0);
  ASSERT_EQ(rename(log.c_str(), dir.file("heat.log.1").c_str()), 0);
  EXPECT_TRUE(changed());
  append(log, "1700000060 46.0\n");
  EXPECT_TRUE(changed());
  ASSERT_EQ(write(old_file, "1700000120 47.0\n", 16), 16);
  EXPECT_FALSE(changed());
  close(old_file);
  append(log, "1700000180 48.0\n");  // the new file is watched for writes
  EXPECT_TRUE(changed());

  // Renamed over by a complete new file.
  const std::string fresh = dir.file("heat.log.tmp");
  append(fresh, "1700000240 49.0\n");
  EXPECT_FALSE(changed());
  ASSERT_EQ(rename(fresh.c_str(), log.c_str()), 0);
  EXPECT_TRUE(changed());
  append(log, "1700000300 50.0\n");
  EXPECT_TRUE(changed());

  // Renamed over while another name still holds the old file.
  ASSERT_EQ(link(log.c_str(), dir.file("heat.log.kept").c_str()), 0);
  EXPECT_TRUE(changed());  // a link more: looked at, though the log is the same
  append(fresh, "1700000310 50.5\n");
  ASSERT_EQ(rename(fresh.c_str(), log.c_str()), 0);
  EXPECT_TRUE(changed());

  // Deleted, then created again.
  ASSERT_EQ(unlink(log.c_str()), 0);
  EXPECT_TRUE(changed());
  append(log, "1700000360 51.0\n");
  EXPECT_TRUE(changed());
  append(log, "1700000420 52.0\n");
  EXPECT_TRUE(changed());
}

TEST_F(Follower, WaitsForDirectoriesThatDoNotExistYetOrComeBack) {
  const std::string top = dir.file("cache");
  const std::string logs = top + "/toolshed";
  const std::string log = logs + "/heat.log";
  ASSERT_TRUE(follow_log(follower, log));

  append(dir.file("unrelated"), "x\n");
  EXPECT_FALSE(changed());
  ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
  EXPECT_TRUE(changed());
  ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
  EXPECT_TRUE(changed());
  append(log, "1700000000 45.0\n");
  EXPECT_TRUE(changed());
  append(log, "1700000060 46.0\n");
  EXPECT_TRUE(changed());

  // The log's directory removed and made again.
  ASSERT_EQ(unlink(log.c_str()), 0);
  EXPECT_TRUE(changed());
  ASSERT_EQ(rmdir(logs.c_str()), 0);
  EXPECT_TRUE(changed());
  ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
  EXPECT_TRUE(changed());
  append(log, "1700000120 47.0\n");
  EXPECT_TRUE(changed());

  // The directory renamed away with the log in it: the path names nothing.
  ASSERT_EQ(rename(logs.c_str(), (logs + ".old").c_str()), 0);
  EXPECT_TRUE(changed());
}

TEST_F(Follower, FollowsALinkToItsFile) {
  const std::string real_dir = dir.file("real");
  ASSERT_EQ(mkdir(real_dir.c_str(), 0700), 0);
  const std::string real = real_dir + "/heat.log";
  append(real, "1700000000 45.0\n");
  const std::string link = dir.file("heat.log");
  ASSERT_EQ(symlink("real/heat.log", link.c_str()), 0);
  ASSERT_TRUE(follow_log(follower, link));

  append(real, "1700000060 46.0\n");
  EXPECT_TRUE(changed());
  const std::string fresh = real_dir + "/next";
  append(fresh, "1700000120 47.0\n");
  EXPECT_FALSE(changed());
  ASSERT_EQ(rename(fresh.c_str(), real.c_str()), 0);  // the target replaced
  EXPECT_TRUE(changed());
  append(real, "1700000180 48.0\n");
  EXPECT_TRUE(changed());
}

TEST_F(Follower, WritesIntoAFifoWakeNobody) {
  const std::string fifo = dir.file("heat.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(follow_log(follower, fifo));
  ASSERT_EQ(write(held, "x", 1), 1);
  EXPECT_FALSE(woken());
  close(held);
  // A log that replaces it is seen, and then its writes.
  const std::string fresh = dir.file("fresh");
  append(fresh, "1700000000 45.0\n");
  ASSERT_EQ(rename(fresh.c_str(), fifo.c_str()), 0);
  EXPECT_TRUE(changed());
  append(fifo, "1700000060 46.0\n");
  EXPECT_TRUE(changed());
}

TEST_F(Follower, APathWithoutDirectoryIsWatchedInTheWorkingDirectory) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const bool followed = follow_log(follower, "heat.log");
  ASSERT_EQ(chdir(before), 0);  // the watch stays on the directory it was made in
  ASSERT_TRUE(followed);
  append(dir.file("heat.log"), "1700000000 45.0\n");
  EXPECT_TRUE(changed());
}

TEST_F(Follower, OwnsOneDescriptorThatNeitherBlocksNorLeaksIntoChildren) {
  const std::string log = dir.file("heat.log");
  append(log, "1700000000 45.0\n");
  ASSERT_TRUE(follow_log(follower, log));
  EXPECT_NE(fcntl(follower.fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(fcntl(follower.fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_FALSE(changed());  // nothing waiting: returns at once

  // Following anew drops what the old descriptor had queued.
  append(log, "1700000060 46.0\n");
  ASSERT_TRUE(follow_log(follower, log));
  EXPECT_FALSE(woken());

  const int fd = follower.fd;
  unfollow_log(follower);
  EXPECT_EQ(follower.fd, -1);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
  EXPECT_FALSE(changed());
}

}  // namespace
