#include "files/file_replacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "images/png_writer.h"
#include "recorder/metrics_file.h"
#include "tests/support/test_util.h"

namespace {

// The two writers that replace a file whole: the metrics file and the
// screenshot.
struct Writer {
  const char* name;
  std::function<bool(const std::string& path)> write;
};

const std::vector<Writer>& writers() {
  static const std::vector<Writer> all = {
      {"metrics",
       [](const std::string& path) {
         int error = 0;
         return replace_metrics_file(path, "heatlog_hottest_celsius 40\n", error);
       }},
      {"screenshot",
       [](const std::string& path) {
         const std::vector<std::uint8_t> rgb(3 * 2 * 2, 90);
         std::string error;
         return write_png_rgb(path, 2, 2, rgb.data(), error);
       }},
  };
  return all;
}

struct stat stat_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A file that is replaced keeps its mode, whatever the umask would give a
// new one; a file where there was none gets the umask's mode.
TEST(FileReplacement, KeepsTheModeOfTheFileItReplaces) {
  const mode_t old_umask = umask(022);
  for (const Writer& writer : writers()) {
    for (const mode_t mode : {0600, 0640, 0604, 0664}) {
      SCOPED_TRACE(std::string(writer.name) + " over mode " + std::to_string(mode));
      TempDir dir;
      const std::string path = dir.file("out");
      write_file(path, "old\n");
      ASSERT_EQ(chmod(path.c_str(), mode), 0);
      const ino_t old_inode = stat_of(path).st_ino;
      ASSERT_TRUE(writer.write(path));
      const struct stat now = stat_of(path);
      EXPECT_NE(now.st_ino, old_inode);  // replaced, not written over
      EXPECT_EQ(now.st_mode & 07777, mode);
      EXPECT_NE(read_file(path), "old\n");
    }
    TempDir dir;
    ASSERT_TRUE(writer.write(dir.file("new")));
    EXPECT_EQ(stat_of(dir.file("new")).st_mode & 07777, 0644u) << writer.name;
  }
  umask(old_umask);
}

// Replacing another account's private file (as root) leaves it theirs and
// private: the replacement is not handed to the writer, nor opened to all.
TEST(FileReplacement, KeepsTheOwnerOfAnotherAccountsFile) {
  HEATLOG_REQUIRE_ROOT();
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.name);
    TempDir dir;
    const std::string path = dir.file("theirs");
    write_file(path, "old\n");
    ASSERT_EQ(chown(path.c_str(), 65534, 65533), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(writer.write(path));
    const struct stat now = stat_of(path);
    EXPECT_EQ(now.st_uid, 65534u);
    EXPECT_EQ(now.st_gid, 65533u);
    EXPECT_EQ(now.st_mode & 07777, 0600u);
  }
}

}  // namespace
