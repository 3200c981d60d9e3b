// No output lands on another file of the program: heatlog-record's --metrics
// and the window's --logging and --screenshot are refused when they lead to
// the history log in use, a scratch log or each other, however the paths
// spell it, with status 2, one line on standard error and nothing written.
// The window's refusal comes before the display is opened, so these runs
// need no X server: one that gets past it ends at "cannot open display".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_util.h"

namespace {

enum class Program { Window, Recorder };

// Everything under `root`: each entry's kind and contents (a link's
// target), so any file written, made, replaced or removed shows up.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> tree;
  namespace fs = std::filesystem;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      tree[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "directory";
    } else {
      struct stat info {};
      stat(entry.path().c_str(), &info);
      tree[name] = "file " + std::to_string(info.st_ino) + ": " + read_file(entry.path());
    }
  }
  return tree;
}

// The files every case starts from, in the working directory: the history
// log h.log with a symbolic and a hard link to it, an event log with a link
// to it, a directory d, the default log under the home, and the private
// directory run/ with the example data's log.
void lay_out(const TempDir& dir) {
  write_file(dir.file("h.log"), "1700000000 41.5\n");
  ASSERT_EQ(symlink("h.log", dir.file("link.log").c_str()), 0);
  ASSERT_EQ(link(dir.file("h.log").c_str(), dir.file("hard.log").c_str()), 0);
  write_file(dir.file("events.csv"), "timestamp,app,event\n");
  ASSERT_EQ(symlink(dir.file("events.csv").c_str(), dir.file("events-link.csv").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("d").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("home/.cache").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("home/.cache/toolshed").c_str(), 0700), 0);
  write_file(dir.file("home/.cache/toolshed/heatlog.log"), "1700000000 38.0\n");
  ASSERT_EQ(mkdir(dir.file("run").c_str(), 0700), 0);
  write_file(dir.file("run/heatlog-mock.log"), "1700000000 20.0\n");
}

TEST(OutputClash, OutputsThatLeadToAnotherFileOfTheProgramAreRefused) {
  struct Case {
    Program program;
    std::vector<std::string> args;
    std::optional<std::string> heatlog_log;  // relative to the working directory; nullopt: unset
    int status;
    std::string err;
  };
  const std::string refused = " are one file; nothing written\n";
  const std::string window_passes = "heatlog: cannot open display\n";
  const std::string log_is = " and the history log h.log";
  const Case cases[] = {
      // heatlog-record: --metrics against the history log.
      {Program::Recorder,
       {"--metrics", "h.log"},
       "h.log",
       2,
       "heatlog-record: --metrics h.log" + log_is + refused},
      {Program::Recorder,
       {"--metrics", "link.log"},
       "h.log",
       2,
       "heatlog-record: --metrics link.log" + log_is + refused},
      {Program::Recorder,
       {"--metrics", "hard.log"},
       "h.log",
       2,
       "heatlog-record: --metrics hard.log" + log_is + refused},
      {Program::Recorder,
       {"--metrics=d/../h.log"},
       "h.log",
       2,
       "heatlog-record: --metrics d/../h.log" + log_is + refused},
      {Program::Recorder,
       {"--metrics", "h.log"},
       "link.log",
       2,
       "heatlog-record: --metrics h.log and the history log link.log" + refused},
      // The default log under the home, reached through a detour.
      {Program::Recorder,
       {"--metrics", "home/.cache/../.cache/toolshed/heatlog.log"},
       std::nullopt,
       2,
       "heatlog-record: --metrics home/.cache/../.cache/toolshed/heatlog.log and the history log "
       "HOME/.cache/toolshed/heatlog.log" +
           refused},
      // A log not made yet, in directories not made yet.
      {Program::Recorder,
       {"--metrics", "new/sub/../heat.log"},
       "new/heat.log",
       2,
       "heatlog-record: --metrics new/sub/../heat.log and the history log new/heat.log" + refused},
      // The window: --screenshot and --logging against the history log.
      {Program::Window,
       {"--screenshot", "link.log"},
       "h.log",
       2,
       "heatlog: --screenshot link.log" + log_is + refused},
      {Program::Window,
       {"--logging", "hard.log"},
       "h.log",
       2,
       "heatlog: --logging hard.log" + log_is + refused},
      {Program::Window,
       {"--logging", "d/../h.log", "--interval", "1"},
       "h.log",
       2,
       "heatlog: --logging d/../h.log" + log_is + refused},
      {Program::Window,
       {"--screenshot=./home/.cache/toolshed/heatlog.log"},
       std::nullopt,
       2,
       "heatlog: --screenshot ./home/.cache/toolshed/heatlog.log and the history log "
       "HOME/.cache/toolshed/heatlog.log" +
           refused},
      // The log named as the operand is the history log in use, whatever
      // $HEATLOG_LOG says.
      {Program::Window,
       {"other.log", "--logging", "d/../other.log"},
       "h.log",
       2,
       "heatlog: --logging d/../other.log and the history log other.log" + refused},
      {Program::Window,
       {"--screenshot", "link.log", "hard.log"},
       std::nullopt,
       2,
       "heatlog: --screenshot link.log and the history log hard.log" + refused},
      // ... against each other.
      {Program::Window,
       {"--logging", "x.csv", "--screenshot", "./x.csv"},
       "h.log",
       2,
       "heatlog: --logging x.csv and --screenshot ./x.csv" + refused},
      {Program::Window,
       {"--logging", "events.csv", "--screenshot", "events-link.csv"},
       "h.log",
       2,
       "heatlog: --logging events.csv and --screenshot events-link.csv" + refused},
      {Program::Window,
       {"--logging", "new/../y.csv", "--screenshot", "d/../y.csv"},
       "h.log",
       2,
       "heatlog: --logging new/../y.csv and --screenshot d/../y.csv" + refused},
      // ... and against the example data's log in the private directory.
      {Program::Window,
       {"--screenshot", "run/heatlog-mock.log"},
       "h.log",
       2,
       "heatlog: --screenshot run/heatlog-mock.log and the example data's log "
       "RUN/heatlog-mock.log" +
           refused},
      // Files of their own pass, and the run goes on to the display.
      {Program::Window,
       {"--logging", "events.csv", "--screenshot", "d/shot.png"},
       "h.log",
       1,
       window_passes},
      {Program::Window, {"--logging", "d/h.log"}, "h.log", 1, window_passes},
      {Program::Window, {"d/h.log", "--logging", "h.log"}, "h.log", 1, window_passes},
  };
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& arg : c.args) args += " " + arg;
    SCOPED_TRACE(args);
    TempDir dir;
    lay_out(dir);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> before = tree_of(dir.path());
    std::vector<std::string> argv = {c.program == Program::Window ? HEATLOG_BINARY
                                                                  : HEATLOG_RECORD_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess child;
    ASSERT_TRUE(child.start(argv,
                            {{"DISPLAY", std::nullopt},
                             {"HOME", dir.file("home")},
                             {"XDG_RUNTIME_DIR", dir.file("run")},
                             {"HEATLOG_LOG", c.heatlog_log},
                             {"HEATLOG_SENSORS", std::nullopt}},
                            dir.path()));
    ASSERT_TRUE(child.wait(20000));
    ASSERT_TRUE(child.exited());
    EXPECT_EQ(child.exit_code(), c.status);
    std::string err = c.err;
    for (const auto& [name, path] :
         {std::pair{"HOME", dir.file("home")}, {"RUN", dir.file("run")}}) {
      if (const auto at = err.find(name); at != std::string::npos)
        err.replace(at, strlen(name), path);
    }
    EXPECT_EQ(child.err(), err);
    EXPECT_EQ(child.out(), "");
    EXPECT_EQ(tree_of(dir.path()), before) << "something was written";
  }
}

}  // namespace
