// heatlog-record against sensors that never answer (the tests' FUSE file
// system, in a private mount namespace): a stalled listing or label is slow,
// not missing; however often a timer runs it, at most one reader per source
// stays stuck, and it goes once the source answers; and where no reader can
// be started at all, nothing is read without a deadline.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/private_mounts.h"
#include "tests/support/sensor_trees.h"
#include "tests/support/slow_files.h"
#include "tests/support/test_util.h"

namespace {

constexpr int kNeverMs = 600000;  // a source that never answers while a test runs
constexpr int kLifetimeS = 90;    // the file system's own end, should a test be cut short
constexpr uid_t kNobody = 65534;

// Shell functions for the scripts: `readers` counts the sensor readers of
// this mount namespace, `release` aborts the FUSE connections of the
// directories it is given (whatever waits on them gets an error at once) and
// waits until this namespace's readers are gone.
const char* const kScriptFunctions = R"sh(readers() {
  ns=$(readlink /proc/self/ns/mnt); n=0
  for p in $(pgrep -x heatlog-sensors); do
    [ "$(readlink /proc/$p/ns/mnt 2>/dev/null)" = "$ns" ] && n=$((n + 1))
  done
  echo $n
}
release() {
  mkdir -p "$DIR/fusectl"; mount -t fusectl none "$DIR/fusectl"
  for m in "$@"; do echo 1 > "$DIR/fusectl/$(mountpoint -d "$m" | cut -d: -f2)/abort"; done
  ns=$(readlink /proc/self/ns/mnt)
  for p in $(pgrep -x heatlog-sensors); do
    [ "$(readlink /proc/$p/ns/mnt 2>/dev/null)" = "$ns" ] && timeout 10 tail --pid=$p -s 0.05 -f /dev/null
  done
  return 0
}
ms() { echo $(( $(date +%s%N) / 1000000 )); }
)sh";

// hwmonN of `tree`, served by the slow file system with `files`; the line
// that mounts it is returned, and `mountpoint` is where.
std::string add_fuse_chip(SysfsTree& tree, int hwmon, const std::vector<SlowFile>& files,
                          std::string& mountpoint) {
  const std::string chip =
      "devices/platform/stall." + std::to_string(hwmon) + "/hwmon/hwmon" + std::to_string(hwmon);
  tree.push_back({SysfsNode::Directory, chip, "", 0755, 0});
  tree.push_back(
      {SysfsNode::Link, "class/hwmon/hwmon" + std::to_string(hwmon), "../../" + chip, 0, 0});
  mountpoint = "/sys/" + chip;
  return slow_files_script(mountpoint, kNeverMs, kLifetimeS, files);
}

class StuckSensor : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_PRIVATE_MOUNTS();
    HEATLOG_REQUIRE_SLOW_FILES();
    // The readers' marks go to a private directory of this test's own.
    ASSERT_EQ(mkdir(dir.file("run").c_str(), 0700), 0);
  }

  // Runs `script` after laying `tree` and its `mounts` at /sys, with $DIR
  // this test's directory and $RECORDER the program.
  RunResult run(const SysfsTree& tree, const std::string& mounts, const std::string& script,
                EnvChanges env = {}) {
    env["RECORDER"] = HEATLOG_RECORD_BINARY;
    env["DIR"] = dir.path();
    env["XDG_RUNTIME_DIR"] = dir.file("run");
    env["HEATLOG_LOG"] = dir.file("heat.log");
    if (env.count("HEATLOG_SENSORS") == 0) env["HEATLOG_SENSORS"] = std::nullopt;
    return run_command(in_private_mounts(sysfs_tree_mount_script(tree) + mounts + "set +e\n" +
                                         kScriptFunctions + script),
                       env, 120000);
  }

  TempDir dir;
};

// A listing and a label that never answer: the run logs what answered and
// names what did not; no pattern that may have meant them is an error, and
// --list has a slow row for each, saying what stalled.
TEST_F(StuckSensor, AStalledListingOrLabelIsSlowNotMissing) {
  SysfsTree tree = two_socket_server(true);
  std::string listing_at, label_at;
  const std::string mounts =
      add_fuse_chip(tree, 8, {{"/", "", true}, {"name", "nvme\n", false}}, listing_at) +
      add_fuse_chip(tree, 9,
                    {{"name", "nvme\n", false},
                     {"temp1_label", "Composite\n", true},
                     {"temp1_input", "38000\n", false}},
                    label_at);
  const RunResult result =
      run(tree, mounts,
          "HEATLOG_SENSORS='coretemp/*,nvme/*' \"$RECORDER\" --verbose > \"$DIR/chosen.out\" "
          "2> \"$DIR/chosen.err\"; echo $? > \"$DIR/chosen.status\"\n"
          "\"$RECORDER\" --list > \"$DIR/list\"; echo $? > \"$DIR/list.status\"\n"
          "HEATLOG_SENSORS='nvme/Composite' \"$RECORDER\" 2> \"$DIR/named.err\"; "
          "echo $? > \"$DIR/named.status\"\n"
          "release " +
              listing_at + " " + label_at + "\n");
  ASSERT_TRUE(result.finished) << result.err;
  EXPECT_EQ(read_file(dir.file("chosen.status")), "0\n");
  EXPECT_EQ(read_file(dir.file("chosen.out")),
            "heatlog-record: logged 61.0 C from coretemp/Package id 0@coretemp.0 to " +
                dir.file("heat.log") + "\n");
  EXPECT_EQ(
      read_file(dir.file("chosen.err")),
      "heatlog-record: /sys/class/hwmon/hwmon8 did not answer in time; its sensors were skipped\n"
      "heatlog-record: sensor 'nvme/temp1' (/sys/class/hwmon/hwmon9/temp1_label) did not answer "
      "in time; skipped\n");
  const std::string list = read_file(dir.file("list"));
  EXPECT_EQ(read_file(dir.file("list.status")), "0\n");
  EXPECT_NE(list.find("\n       -  slow         hwmon8  (its listing has not answered since "),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\n       -  slow         nvme/temp1  (its label has not answered since "),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\n    61.0  hottest      coretemp/Package id 0@coretemp.0\n"),
            std::string::npos)
      << list;
  // Only the stalled source could be nvme/Composite: nothing counts, but
  // nothing says the pattern matches no sensor either.
  EXPECT_EQ(read_file(dir.file("named.status")), "1\n");
  const std::string named = read_file(dir.file("named.err"));
  EXPECT_EQ(named.find("no sensor matches"), std::string::npos) << named;
  EXPECT_NE(named.find("sensor 'nvme/temp1'"), std::string::npos) << named;
  EXPECT_EQ(lines_of(read_file(dir.file("heat.log"))).size(), 1u);
}

// A timer's fifty runs against an input that never answers, the first one
// killed in the middle of its read: one reader is stuck on it, never more,
// and none is left once the source answers.
TEST_F(StuckSensor, FiftyRunsLeaveOneStuckReaderThatGoesWhenTheSourceAnswers) {
  MachineCase desktop = dead_inputs_desktop();
  const std::string mount = add_slow_chip(desktop.tree, kNeverMs, kLifetimeS);
  const std::string input_dir = "/sys/devices/platform/slow.0/hwmon/hwmon5";
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = run(
      desktop.tree, mount,
      "timeout -s KILL 0.5 \"$RECORDER\"; echo $? > \"$DIR/killed.status\"\n"
      "for i in $(seq 2 50); do\n"
      "  s=$(ms); \"$RECORDER\" 2>> \"$DIR/runs.err\"; echo $? >> \"$DIR/statuses\"\n"
      "  echo $(( $(ms) - s )) >> \"$DIR/times\"\n"
      "done\n"
      "readers > \"$DIR/readers\"\n"
      "ls \"$XDG_RUNTIME_DIR/heatlog-sensors\" | grep -c '^reader-' > \"$DIR/marks\"\n"
      "release " +
          input_dir +
          "\n"
          "readers > \"$DIR/readers.after\"\n"
          "\"$RECORDER\" 2> \"$DIR/after.err\"\n"
          "ls \"$XDG_RUNTIME_DIR/heatlog-sensors\" | grep -c '^reader-' > \"$DIR/marks.after\"\n");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(result.finished) << result.err;
  EXPECT_EQ(read_file(dir.file("killed.status")), "137\n");
  const std::vector<std::string> statuses = lines_of(read_file(dir.file("statuses")));
  ASSERT_EQ(statuses.size(), 49u);
  for (const std::string& status : statuses) EXPECT_EQ(status, "0");
  int slowest = 0;
  for (const std::string& ms : lines_of(read_file(dir.file("times")))) {
    slowest = std::max(slowest, std::stoi(ms));
  }
  const std::string readers = read_file(dir.file("readers"));
  std::printf(
      "50 runs against an input that never answers (the first killed mid-read): %.2f s in all, "
      "the slowest of the 49 others %d ms; readers left stuck: %s",
      seconds, slowest, readers.c_str());
  // Each later run skips the input at once: it waits for no read.
  EXPECT_LT(slowest, 1000);
  EXPECT_EQ(readers, "1\n");
  EXPECT_EQ(read_file(dir.file("marks")), "1\n");
  for (const std::string& line : lines_of(read_file(dir.file("runs.err")))) {
    EXPECT_EQ(
        line.rfind("heatlog-record: sensor 'slowchip/Board' (/sys/class/hwmon/hwmon5/temp1_input) "
                   "has not answered since ",
                   0),
        0u)
        << line;
  }
  EXPECT_EQ(lines_of(read_file(dir.file("runs.err"))).size(), 49u);
  EXPECT_EQ(lines_of(read_file(dir.file("heat.log"))).size(), 50u);  // the one after too
  // Once the source answers (here: fails), the reader ends and its mark goes.
  EXPECT_EQ(read_file(dir.file("readers.after")), "0\n");
  EXPECT_EQ(read_file(dir.file("marks.after")), "0\n");
}

// No reader can be started: a process limit (fork), a descriptor limit
// (pipe2), an address-space limit (mmap). The run says why, reads nothing
// (the input that never answers is not waited for), logs nothing, status 1.
TEST_F(StuckSensor, WhenNoReaderCanStartNothingIsReadAndTheRunSaysWhy) {
  MachineCase desktop = dead_inputs_desktop();
  const std::string mount = add_slow_chip(desktop.tree, kNeverMs, kLifetimeS);
  ASSERT_EQ(chown(dir.file("run").c_str(), kNobody, kNobody), 0);
  struct Case {
    const char* limit;
    std::string command;  // runs $RECORDER under the limit
    std::string message;
  };
  // LeakSanitizer's check at exit needs a process of its own, which the
  // process limit forbids; in a plain build the variable changes nothing.
  std::vector<Case> cases = {
      // The build tree may sit where nobody cannot reach (a home of mode
      // 0700): nobody runs a copy of the program from a directory of its own.
      {"prlimit --nproc=1",
       "b=$(mktemp -d) && chmod 0755 \"$b\" && cp \"$RECORDER\" \"$b/heatlog-record\" &&\n"
       "ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups "
       "prlimit --nproc=1 \"$b/heatlog-record\"; st=$?; rm -rf \"$b\"; (exit $st)",
       "fork: Resource temporarily unavailable"},
  };
#if !defined(__SANITIZE_ADDRESS__)
  // Only the standard descriptors are open, as under a service manager.
  cases.push_back({"ulimit -n 4",
                   "(for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ulimit -n 4; exec "
                   "\"$RECORDER\")",
                   "pipe2: Too many open files"});
  // The smallest address space the program starts and scans in, found by
  // trying: the reader's shared memory does not fit there.
  cases.push_back({"ulimit -v",
                   "for v in $(seq 4000 100 16000); do\n"
                   "  (ulimit -v $v; exec timeout 20 \"$RECORDER\") 2> \"$DIR/v.err\"; st=$?\n"
                   "  [ $st -ne 127 ] && [ $st -lt 128 ] && break\n"
                   "done 2> /dev/null; cat \"$DIR/v.err\" >&2; (exit $st)",
                   "mmap: Cannot allocate memory"});
#else
  // The sanitizers' own checks probe memory through a pipe of their own, and
  // their shadow memory is terabytes of address space.
  std::printf("the descriptor and address-space limits are tried in the plain build only\n");
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::remove(dir.file("heat.log").c_str());
    const RunResult result = run(
        desktop.tree, mount,
        "s=$(ms); { " + c.command +
            "\n} 2> \"$DIR/err\"; echo $? > \"$DIR/status\"; echo $(( $(ms) - s )) > \"$DIR/ms\"\n"
            "readers > \"$DIR/readers\"\n"
            "release /sys/devices/platform/slow.0/hwmon/hwmon5\n");
    ASSERT_TRUE(result.finished) << result.err;
    const std::string ms = read_file(dir.file("ms"));
    std::printf("%s with an input that never answers: exit after %s ms\n", c.limit,
                lines_of(ms).empty() ? "?" : lines_of(ms)[0].c_str());
    EXPECT_EQ(read_file(dir.file("status")), "1\n");
    EXPECT_EQ(read_file(dir.file("err")),
              "heatlog-record: cannot start the sensor reader: " + c.message + "\n");
    EXPECT_FALSE(file_exists(dir.file("heat.log")));
    EXPECT_EQ(read_file(dir.file("readers")), "0\n");
  }
}

}  // namespace
