// Exit statuses of the real binary for runs that end before any window:
// help and version, an unknown option, and no X display.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "process/version.h"
#include "tests/support/test_util.h"

namespace {

// Kept at namespace scope because the case table below stores its c_str(): the pointer must stay
// valid for as long as the test runs.
const std::string kVersionLine = "heatlog " + std::string(kHeatlogVersion) + "\n";

// Counts the names directly inside the directory, hidden ones included, without descending. A
// directory that cannot be opened gives -1, so it cannot pass for an empty one where a test
// expects 0.
int entries_in(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return -1;
  int n = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // readdir lists these two even in an empty directory, which would otherwise count as 2.
    if (name != "." && name != "..") ++n;
  }
  closedir(dir);
  return n;
}

// All the runs share one home, which also holds the path given as HEATLOG_LOG, so the single count
// after the loop catches a file left there by any of them.
TEST(Statuses, EndBeforeAnyDisplayIsOpened) {
  TempDir home;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out_starts;
    const char* err_starts;
  } cases[] = {
      {{"--help"},
       0,
       "usage: heatlog [common options] [app options]\n"
       "app options: none (GUI app; common options above)\n"
       "operand: FILE            a history log to show and follow, as \"Graph only\" does\n",
       ""},
      {{"-h"}, 0, "usage: heatlog [common options] [app options]\n", ""},
      {{"--version"}, 0, kVersionLine.c_str(), ""},
      {{"--theme"}, 0, "Available themes (--theme <name> or SLATEKIT_THEME=<name>):\n", ""},
      {{"--bogus"}, 2, "", "error: unknown option --bogus\nusage: heatlog"},
      {{"--"}, 2, "", "error: unknown option --\n"},
      {{"--theme=Nord"}, 2, "", "error: unknown theme 'Nord'\n"},
      {{"--geometry", "10x10"}, 2, "", "error: invalid --geometry '10x10'"},
      // One history log at most, and no option of heatlog's own.
      {{"a.log", "b.log"},
       2,
       "",
       "error: one history log at most: 'a.log', then 'b.log'\nusage: heatlog"},
      {{"-x"}, 2, "", "error: unknown option -x\nusage: heatlog"},
      {{"a.log", "-"}, 2, "", "error: unknown option -\nusage: heatlog"},
  };
  // Each case has at least one argument, so args[0] can label its failures.
  for (const auto& c : cases) {
    std::vector<std::string> argv = {HEATLOG_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // An unreachable display: these runs must not look at it.
    const RunResult result = run_command(argv,
                                         {{"DISPLAY", ":9999"},
                                          {"HOME", home.path()},
                                          {"HEATLOG_LOG", home.file("history.log")},
                                          {"SLATEKIT_THEME", std::nullopt}},
                                         10000);
    ASSERT_TRUE(result.finished) << c.args[0];
    EXPECT_EQ(result.status, c.status) << c.args[0];
    // rfind with position 0 can match only at the very start, so this is a prefix test: text after
    // the prefix may change freely, while a prefix ending in a newline also pins where the line
    // ends.
    EXPECT_EQ(result.out.rfind(c.out_starts, 0), 0u) << c.args[0] << ": " << result.out;
    EXPECT_EQ(result.err.rfind(c.err_starts, 0), 0u) << c.args[0] << ": " << result.err;
    // For a usage error the whole of standard output is compared, not just its start.
    if (c.status == 2) {
      EXPECT_EQ(result.out, "") << c.args[0];
    }
  }
  EXPECT_EQ(entries_in(home.path()), 0);
}

TEST(Statuses, NoDisplayEndsWithStatusOneAndWritesNothing) {
  TempDir home;
  // A DISPLAY without a value and one naming a display that cannot be opened must end alike.
  for (const std::optional<std::string>& display :
       {std::optional<std::string>(std::nullopt), std::optional<std::string>(":9999")}) {
    const RunResult result = run_command(
        {HEATLOG_BINARY, "--logging", home.file("events.csv")},
        {{"DISPLAY", display}, {"HOME", home.path()}, {"HEATLOG_LOG", home.file("history.log")}},
        10000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 1);
    // Compared whole, so one extra line on standard error fails too.
    EXPECT_EQ(result.err, "heatlog: cannot open display\n");
    EXPECT_EQ(result.out, "");  // no example data, no report
  }
  EXPECT_EQ(entries_in(home.path()), 0);  // no history log, no event log
}

}  // namespace
