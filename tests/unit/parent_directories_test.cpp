/*
 * Checks that preparing a file path creates the missing directories above it, reports the ones it
 * made, outermost first, and leaves the file itself alone. The reported list is then handed to the
 * removal call, which must take back those directories but keep ones that were there before or
 * have been filled since. Each test works in its own temporary directory and judges the outcome by
 * what is on disk.
 */
#include "files/parent_directories.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Runs `body` with the working directory set to `directory`.
template <typename Body>
void inside(const std::string& directory, Body body) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  // The working directory belongs to the whole process, so it is put back after `body` for the
  // tests that follow. A failed assertion returns from this helper only, before `body` has run.
  ASSERT_EQ(chdir(directory.c_str()), 0);
  body();
  ASSERT_EQ(chdir(saved), 0);
}

TEST(ParentDirectories, CreatesEveryMissingLevelButNotTheFile) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("a").c_str(), 0700), 0);  // partly present already
  make_parent_directories(dir.file("a/b/c/d/heat.log"));
  EXPECT_TRUE(is_directory(dir.file("a/b")));
  EXPECT_TRUE(is_directory(dir.file("a/b/c/d")));
  EXPECT_FALSE(file_exists(dir.file("a/b/c/d/heat.log"))) << "only the parents";
  // Running again over existing directories is harmless.
  make_parent_directories(dir.file("a/b/c/d/heat.log"));
  EXPECT_TRUE(is_directory(dir.file("a/b/c/d")));
}

TEST(ParentDirectories, RelativePathsDotAndBareNames) {
  TempDir dir;
  inside(dir.path(), [] {
    make_parent_directories("rel/a/b.csv");
    make_parent_directories("rel/sub/x.log");
    make_parent_directories("./x.csv");
    make_parent_directories("bare.csv");
    make_parent_directories("/top-level-file");
    make_parent_directories("rel/a/b.csv");  // existing ones are fine
  });
  EXPECT_TRUE(is_directory(dir.file("rel/a")));
  EXPECT_TRUE(is_directory(dir.file("rel/sub")));
  EXPECT_FALSE(file_exists(dir.file("bare.csv")));
  // Skipping names that start with a dot drops the "." and ".." entries that readdir also returns.
  // A count of one then shows that "./x.csv" and "bare.csv" created nothing.
  int entries = 0;
  DIR* listing = opendir(dir.path().c_str());
  ASSERT_NE(listing, nullptr);
  while (dirent* entry = readdir(listing)) entries += entry->d_name[0] != '.';
  closedir(listing);
  EXPECT_EQ(entries, 1) << "only rel";
}

TEST(ParentDirectories, AFileInTheWayIsSilent) {
  TempDir dir;
  write_file(dir.file("blocker"), "x");
  // No directory can be made below a regular file, yet the call must return normally and leave the
  // file's content as it was.
  make_parent_directories(dir.file("blocker/sub/heat.log"));
  EXPECT_EQ(read_file(dir.file("blocker")), "x");
  EXPECT_FALSE(is_directory(dir.file("blocker/sub")));
}

TEST(ParentDirectories, TellWhatWasMadeAndTakeBackOnlyThat) {
  struct Case {
    const char* present;  // a directory there before, or ""
    const char* file;
    std::vector<std::string> made;  // below the temporary directory
  };
  // Levels are reported as the path spells them: "a//b" keeps its double slash. With "a" present,
  // "a/.." exists too, so only "a/../b" is new.
  const Case cases[] = {
      {"", "a/b/c/heat.log", {"a", "a/b", "a/b/c"}},
      {"a/b", "a/b/c/heat.log", {"a/b/c"}},
      {"a/b/c", "a/b/c/heat.log", {}},
      {"", "a//b/heat.log", {"a", "a//b"}},
      {"a", "a/../b/heat.log", {"a/../b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    // The added "/x" makes the `present` directory itself a parent to create. This result is
    // dropped, so these levels are not in the list removed later.
    if (*c.present) make_parent_directories(dir.file(c.present) + "/x");
    const MadeDirectories made = make_parent_directories(dir.file(c.file));
    std::vector<std::string> expected;
    for (const std::string& level : c.made) expected.push_back(dir.file(level));
    EXPECT_EQ(made, expected);
    const std::string parent = dir.file(c.file).substr(0, dir.file(c.file).rfind('/'));
    EXPECT_TRUE(is_directory(parent));
    remove_made_directories(made);
    for (const std::string& level : expected) EXPECT_FALSE(file_exists(level)) << level;
    if (*c.present) {
      EXPECT_TRUE(is_directory(dir.file(c.present))) << "what was there stays";
    }
  }
}

TEST(ParentDirectories, ADirectorySomeoneFilledMeanwhileStaysWithItsParents) {
  TempDir dir;
  const MadeDirectories made = make_parent_directories(dir.file("a/b/c/heat.log"));
  // The three are "a", "a/b" and "a/b/c". Only the last is still empty after the write below:
  // "a/b" holds the new file and "a" holds "a/b", so both must stay.
  ASSERT_EQ(made.size(), 3u);
  write_file(dir.file("a/b/other.log"), "1 2.0\n");  // another writer's file
  remove_made_directories(made);
  EXPECT_FALSE(file_exists(dir.file("a/b/c")));
  EXPECT_EQ(read_file(dir.file("a/b/other.log")), "1 2.0\n");
  EXPECT_TRUE(is_directory(dir.file("a")));
}

}  // namespace
