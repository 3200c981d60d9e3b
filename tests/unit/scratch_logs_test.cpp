#include "app/scratch_logs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_util.h"

namespace {

TEST(SampleCount, ParsesLikeStrtolAndClamps) {
  const struct {
    const char* text;
    int count;
  } cases[] = {
      {"7", 7},      {"0", 1},     {"-5", 1},   {"1000", 512},  {"512", 512},
      {"513", 512},  {"", 24},     {"abc", 24}, {"12ab", 12},   {"  42", 42},
      {"+3", 3},     {"-", 24},    {" ", 24},   {"99999999999999999999999", 512},
      {"-99999999999999999999999", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_sample_count(c.text), c.count) << '"' << c.text << '"';
}

// The scratch logs live in a shared directory: only a regular file there is
// removed; anything else is left for the exclusive create to refuse.
TEST(ScratchLog, RemovesOnlyARegularFile) {
  TempDir dir;
  const std::string target = dir.file("target");
  write_file(target, "precious\n");

  const std::string regular = dir.file("regular");
  write_file(regular, "old\n");
  remove_scratch_log(regular);
  EXPECT_FALSE(file_exists(regular));

  const std::string link = dir.file("link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  remove_scratch_log(link);
  struct stat info {};
  EXPECT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_EQ(read_file(target), "precious\n");

  const std::string dangling = dir.file("dangling");
  ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dangling.c_str()), 0);
  remove_scratch_log(dangling);
  EXPECT_EQ(lstat(dangling.c_str(), &info), 0);

  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  remove_scratch_log(fifo);
  EXPECT_EQ(lstat(fifo.c_str(), &info), 0);

  const std::string empty_dir = dir.file("dir");
  ASSERT_EQ(mkdir(empty_dir.c_str(), 0700), 0);
  remove_scratch_log(empty_dir);
  EXPECT_EQ(lstat(empty_dir.c_str(), &info), 0);

  remove_scratch_log(dir.file("missing"));  // nothing to do, no failure
}

}  // namespace
