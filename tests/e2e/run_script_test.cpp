// scripts/run.sh on a copy of the tree as a fresh clone has it: the first run
// says in one line that it builds and shows the build's progress, a run with
// nothing to build says nothing, and a changed source is rebuilt, saying so.
// Everything the script says goes to standard error; standard output is
// heatlog's own. The tree it built is the install guide's next (under ctest).
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "process/version.h"
#include "tests/support/installed_build.h"
#include "tests/support/shared_source_copy.h"
#include "tests/support/test_util.h"

namespace {

TEST(RunScript, SaysWhenItBuildsShowsProgressAndIsQuietOtherwise) {
  // Built once here, then handed to the install guide (under ctest).
  SourceCopy tree(SourceCopyWay::Fresh);
  ASSERT_EQ(tree.copied().status, 0) << tree.copied().err;
  const std::vector<std::string> run = {"bash", tree.file("scripts/run.sh"), "--version"};
  const EnvChanges env = {{"DISPLAY", std::nullopt}};
  const std::string version = "heatlog " + std::string(kHeatlogVersion) + "\n";
  const std::regex progress(R"(^\[ *[0-9]+(%|/[0-9]+)\] .*)");

  struct Case {
    const char* name;
    const char* edited;      // a source touched before the run, as an edit leaves it
    std::string first_line;  // of standard error; empty: nothing at all
  };
  const std::string rebuilding = "rebuilding heatlog after changes to its source ...";
  const Case cases[] = {
      {"first run", nullptr, "building heatlog, first run only (about half a minute) ..."},
      {"nothing to build", nullptr, ""},
      {"a source of heatlog changed", "app/main.cpp", rebuilding},
      // The recorder's source: the build relinks heatlog-record alone, and
      // the next run must not take heatlog's old time for a change pending.
      {"a source heatlog does not use changed", "recorder/recorder.cpp", rebuilding},
      {"nothing to build after that", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.edited != nullptr) {
      ASSERT_EQ(run_command({"touch", tree.file(c.edited)}).status, 0);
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
  if (!HasFailure()) tree.hand_over();
}

}  // namespace
