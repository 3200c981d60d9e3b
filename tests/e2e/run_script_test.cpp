// scripts/run.sh on a copy of the tree as a fresh clone has it: the first run
// says in one line that it builds and shows the build's progress, a run with
// nothing to build says nothing, and a changed source is rebuilt, saying so.
// Everything the script says goes to standard error; standard output is
// heatlog's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "process/version.h"
#include "tests/support/installed_build.h"
#include "tests/support/test_util.h"

namespace {

TEST(RunScript, SaysWhenItBuildsShowsProgressAndIsQuietOtherwise) {
  TempDir tree;
  RunResult copy = copy_source_tree(tree.path());
  ASSERT_EQ(copy.status, 0) << copy.err;
  const std::vector<std::string> run = {"bash", tree.file("scripts/run.sh"), "--version"};
  const EnvChanges env = {{"DISPLAY", std::nullopt}};
  const std::string version = "heatlog " + std::string(kHeatlogVersion) + "\n";
  const std::regex progress(R"(^\[ *[0-9]+(%|/[0-9]+)\] .*)");

  struct Case {
    const char* name;
    std::string first_line;  // of standard error; empty: nothing at all
  };
  const Case cases[] = {
      {"first run", "building heatlog, first run only (about half a minute) ..."},
      {"nothing to build", ""},
      {"a source changed", "rebuilding heatlog after changes to its source ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.first_line.rfind("rebuilding", 0) == 0) {
      // Newer than the program, as an edit would leave it.
      const std::string source = tree.file("app/main.cpp");
      struct stat built {};
      ASSERT_EQ(stat(tree.file("build-app/heatlog").c_str(), &built), 0);
      const std::string stamp = "@" + std::to_string(built.st_mtime + 2);
      ASSERT_EQ(run_command({"touch", "-d", stamp, source}).status, 0);
    }
    RunResult r = run_command(run, env, 900000);
    ASSERT_TRUE(r.finished) << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, version);
    if (c.first_line.empty()) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.first_line);
    bool shown = false;
    for (const std::string& line : lines) shown = shown || std::regex_match(line, progress);
    EXPECT_TRUE(shown) << "no progress line in:\n" << r.err;
  }
}

}  // namespace
