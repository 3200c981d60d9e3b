// Whether two paths lead to one file, told by the files and not the strings.
#include "files/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_util.h"

namespace {

// A small tree: a log, a symbolic link and a hard link to it, a dangling
// link, a link to a directory, a relative link, and a directory `d`.
class SameFileTree : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("heat.log"), "1 2.0\n");
    write_file(dir_.file("other.log"), "1 2.0\n");
    ASSERT_EQ(mkdir(dir_.file("d").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir_.file("d/e").c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir_.file("heat.log").c_str(), dir_.file("link.log").c_str()), 0);
    ASSERT_EQ(link(dir_.file("heat.log").c_str(), dir_.file("hard.log").c_str()), 0);
    ASSERT_EQ(symlink(dir_.file("new/made.log").c_str(), dir_.file("dangling").c_str()), 0);
    ASSERT_EQ(symlink("d", dir_.file("to_d").c_str()), 0);
    ASSERT_EQ(symlink("../heat.log", dir_.file("d/up.log").c_str()), 0);
  }
  std::string at(const std::string& name) const { return dir_.file(name); }
  TempDir dir_;
};

TEST_F(SameFileTree, PathsAreComparedByWhereTheyLead) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"heat.log", "heat.log", true},
      {"heat.log", "link.log", true},
      {"heat.log", "hard.log", true},
      {"heat.log", "d/../heat.log", true},
      {"heat.log", "d/e/../../heat.log", true},
      {"heat.log", "./d/./../heat.log", true},
      {"heat.log", "d//..//heat.log", true},
      {"heat.log", "d/up.log", true},             // a relative link, from its own directory
      {"heat.log", "other.log", false},           // same contents, another file
      {"d/x.csv", "to_d/x.csv", true},            // not there yet, below a link
      {"d/x.csv", "d/e/../x.csv", true},          // not there yet, a detour
      {"new/a/b.csv", "new/a/../a/b.csv", true},  // missing directories and ".."
      {"new/made.log", "dangling", true},         // writing through it makes its target
      {"d/x.csv", "d/y.csv", false},
      {"d/x.csv", "d/e/x.csv", false},
      {"new/a/b.csv", "new/b.csv", false},
      {"d", "d/", true},
      {"d", "to_d", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_file(at(c.a), at(c.b)), c.same);
    EXPECT_EQ(same_file(at(c.b), at(c.a)), c.same);
  }
}

TEST_F(SameFileTree, RelativeAndAbsolutePathsMeet) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(at("d").c_str()), 0);
  const bool relative_link = same_file("up.log", at("heat.log"));
  const bool parent = same_file("../heat.log", at("heat.log"));
  const bool missing = same_file("e/../new.csv", at("d/new.csv"));
  const bool distinct = same_file("heat.log", at("heat.log"));  // d/heat.log is not there
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(relative_link);
  EXPECT_TRUE(parent);
  EXPECT_TRUE(missing);
  EXPECT_FALSE(distinct);
}

TEST(SameFile, EmptyPathsNameNothing) {
  EXPECT_FALSE(same_file("", ""));
  EXPECT_FALSE(same_file("", "/tmp"));
}

TEST_F(SameFileTree, TheFirstClashIsNamedWithBothRoles) {
  struct Case {
    std::vector<NamedFile> outputs;
    std::vector<NamedFile> kept;
    std::string clash;
  };
  const Case cases[] = {
      {{{"--metrics", at("link.log")}},
       {{"the history log", at("heat.log")}},
       "--metrics " + at("link.log") + " and the history log " + at("heat.log") + " are one file"},
      {{{"--logging", at("d/x.csv")}, {"--screenshot", at("to_d/x.csv")}},
       {{"the history log", at("heat.log")}},
       "--logging " + at("d/x.csv") + " and --screenshot " + at("to_d/x.csv") + " are one file"},
      // An unused output (empty path) clashes with nothing.
      {{{"--logging", ""}, {"--screenshot", at("shot.png")}}, {{"the history log", ""}}, ""},
      {{{"--logging", at("d/x.csv")}, {"--screenshot", at("d/x.png")}},
       {{"the history log", at("heat.log")}, {"a scratch log", at("d/x.csv.log")}},
       ""},
      // Two kept files may share one; only what is written counts.
      {{{"--logging", at("d/x.csv")}},
       {{"the history log", at("heat.log")}, {"a scratch log", at("hard.log")}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clash);
    EXPECT_EQ(same_file_clash(c.outputs, c.kept), c.clash);
  }
}

}  // namespace
