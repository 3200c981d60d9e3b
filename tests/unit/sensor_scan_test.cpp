// Which sensor readings count, what they are called and what heatlog-record
// makes of them, on sensor trees laid out as real machines have them
// (tests/support/sensor_trees), read through the recorder's sysfs root.
#include "sensors/sensor_scan.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "recorder/recorder.h"
#include "sensors/sensor_report.h"
#include "sensors/sensor_value.h"
#include "tests/support/sensor_trees.h"
#include "tests/support/test_util.h"

namespace {

// Serves as both user and group id when the child gives up root.
constexpr uid_t kNobody = 65534;

// Fixes the time at the start of each log line, so tests can compare the whole file, as in
// "1700000000 55.0".
std::int64_t fixed_clock() { return 1700000000; }

struct Outcome {
  // Stays -1 when the fork fails or the child is killed by a signal, which no exit status can be
  // mistaken for.
  int status = -1;
  std::string out;
  std::string err;
};

// heatlog-record with `args` on the tree at `root`, logging to `log`; as
// the unprivileged user nobody in a child process when `as_nobody`.
Outcome record(const std::string& root, const std::string& log, std::vector<std::string> args,
               bool as_nobody = false) {
  ScopedEnv at(std::string("HEATLOG_LOG"), log);
  CapturedStream out, err;
  RecorderEnv env;
  env.sysfs_root = root;
  env.clock = fixed_clock;
  env.out = out.get();
  env.err = err.get();
  Outcome outcome;
  if (!as_nobody) {
    outcome.status = run_recorder(args, env);
  } else {
    // Text still waiting in stdio buffers would be copied into the child by fork and come out
    // twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      // The order matters: groups and gid have to go while the process is still root, because
      // after setuid it may no longer change them. Exit code 100 keeps a failed drop apart from
      // the recorder's own 0, 1 and 2.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
      const int status = run_recorder(args, env);
      // _exit does not flush stdio, so the output must be pushed out first. It is used because a
      // normal exit would run the exit handlers inherited from the test process.
      std::fflush(nullptr);
      _exit(status);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
      outcome.status = WEXITSTATUS(status);
    }
  }
  outcome.out = out.contents();
  outcome.err = err.contents();
  return outcome;
}

// A directory anyone may enter (and, with `writable`, write).
void open_up(const TempDir& dir, bool writable) {
  // A failed ASSERT here ends only this helper and not the calling test, which goes on with the
  // failure recorded.
  ASSERT_EQ(chmod(dir.path().c_str(), writable ? 0777 : 0755), 0);
}

TEST(SensorMachines, EachLogsItsHottestTrustworthyInputAndListsEverySource) {
  for (const MachineCase& machine : machine_cases()) {
    SCOPED_TRACE(machine.machine);
    if (machine.as_nobody && geteuid() != 0) {
      // Printed and passed over rather than GTEST_SKIP, which would end the test for the remaining
      // machines as well.
      std::printf("skipping '%s': dropping to nobody needs root\n", machine.machine);
      continue;
    }
    TempDir sysfs, logs;
    open_up(sysfs, false);
    // The recorder creates its log here, possibly as nobody, so this directory must be writable by
    // others; the sensor tree only has to be entered.
    open_up(logs, true);
    lay_sysfs_tree(sysfs.path(), machine.tree);
    const std::string log = logs.file("heat.log");

    const Outcome listed = record(sysfs.path(), log, {"--list"}, machine.as_nobody);
    EXPECT_EQ(listed.out, machine.list);
    EXPECT_EQ(listed.err, "");
    // A machine with nothing to log gives status 1 for a listing too, though the listing itself is
    // still printed in full.
    EXPECT_EQ(listed.status, machine.logged.empty() ? 1 : 0);
    EXPECT_FALSE(file_exists(log));  // a listing logs nothing

    const Outcome run = record(sysfs.path(), log, {}, machine.as_nobody);
    // The helper returns a description of what is wrong, so an empty string is a pass. It gets the
    // status, both streams and the log together, to judge them as one outcome.
    EXPECT_EQ(machine_reading_fault(machine, run.status, run.out, run.err, file_exists(log),
                                    read_file(log)),
              "");
    if (!machine.logged.empty()) {
      EXPECT_EQ(read_file(log), "1700000000 " + machine.logged + "\n");
    }
  }
}

TEST(SensorMachines, RootReadsWhatNobodyMayNot) {
  // The same tree of unreadable zones as root: the root-only zone counts.
  for (const MachineCase& machine : machine_cases()) {
    if (!machine.as_nobody) continue;
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    TempDir sysfs, logs;
    lay_sysfs_tree(sysfs.path(), machine.tree);
    // Run with --verbose because a plain run prints nothing; the success line proves which sensor
    // gave the 70.0.
    const Outcome run = record(sysfs.path(), logs.file("heat.log"), {"--verbose"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "heatlog-record: logged 70.0 C from root-only to " + logs.file("heat.log") + "\n");
  }
}

TEST(SensorValue, OnlyOneWholeDecimalIntegerCounts) {
  struct Case {
    const char* text;
    bool counts;
    long value;
  };
  // Blanks, tabs and line ends are accepted after the number but not before it, and a second
  // number on the next line spoils the value. The smallest long is written as
  // -9223372036854775807L - 1 because 9223372036854775808 is no valid long literal. One past the
  // largest is refused, not clamped.
  const Case cases[] = {
      {"45000\n", true, 45000},
      {"45000", true, 45000},
      {"-5500\n", true, -5500},
      {"+7\n", true, 7},
      {"0\n", true, 0},
      {"45000 \t\r\n", true, 45000},
      {"9223372036854775807\n", true, 9223372036854775807L},
      {"-9223372036854775808\n", true, -9223372036854775807L - 1},
      {"9223372036854775808\n", false, 0},  // one past what fits
      {"99999999999999999999\n", false, 0},
      {"0x1F\n", false, 0},
      {"45.5\n", false, 0},
      {" 45000\n", false, 0},
      {"45000 C\n", false, 0},
      {"45000\n45000\n", false, 0},
      {"", false, 0},
      {"\n", false, 0},
      {"-\n", false, 0},
      {"+-5\n", false, 0},
      {"4e4\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A value no case uses: finding it again after a refusal shows that the output argument was
    // left untouched.
    long value = 12345;
    EXPECT_EQ(parse_sensor_integer(c.text, value), c.counts);
    EXPECT_EQ(value, c.counts ? c.value : 12345);
  }
  // The two bounds themselves are dead values.
  EXPECT_FALSE(plausible_millidegrees(127000));
  EXPECT_TRUE(plausible_millidegrees(126999));
  EXPECT_FALSE(plausible_millidegrees(-128000));
  EXPECT_TRUE(plausible_millidegrees(-127999));
}

TEST(SensorValue, NamesAreOneCleanLine) {
  struct Case {
    std::string raw;
    std::string name;
  };
  const Case cases[] = {
      {"coretemp\n", "coretemp"},
      {"  Package id 0 \n", "Package id 0"},
      {"first\nsecond\n", "first"},
      {"tab\there\n", "tab?here"},
      {std::string("nul\0x", 5), "nul?x"},
      {"esc\x1b[31m", "esc?[31m"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},        // UTF-8 stays
      {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},  // a three-byte one
      {"bad\xff\xfe", "bad??"},              // no UTF-8
      {"cut\xe2\x82", "cut??"},              // a sequence cut off
      {"over\xc0\xaflong", "over??long"},    // an overlong '/'
      {"\xed\xa0\x80", "???"},               // a surrogate
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(sensor_name_text(c.raw), c.name);
  }
}

TEST(SensorValue, MessagesShowNoControlCharacterAndOnlyValidUtf8) {
  struct Case {
    std::string raw;
    std::string printable;  // for a message
    std::string utf8;       // for a metrics label
  };
  // Both functions replace invalid UTF-8 byte by byte, but only printable_text replaces control
  // characters. Neither stops at a line end as a name does: "two\nlines\r" becomes "two?lines?" in
  // a message and stays as it is for a label.
  const Case cases[] = {
      {"/sys/class/hwmon/hwmon3", "/sys/class/hwmon/hwmon3", "/sys/class/hwmon/hwmon3"},
      {"zone\x1b]0;owned\x07", "zone?]0;owned?", "zone\x1b]0;owned\x07"},
      {"two\nlines\r", "two?lines?", "two\nlines\r"},
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"bad\xff\x9b", "bad??", "bad??"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(printable_text(c.raw), c.printable);
    EXPECT_EQ(valid_utf8_text(c.raw), c.utf8);
  }
}

class SensorChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const MachineCase& machine : machine_cases()) {
      // The laptop is found by the value it logs, so changing that value in the shared table, or
      // giving it to a second machine, changes the tree these tests run on.
      if (machine.logged == "55.0") lay_sysfs_tree(sysfs.path(), machine.tree);  // the laptop
    }
  }
  TempDir sysfs, logs;
};

TEST_F(SensorChoice, PatternsChooseByNameAndOnlyASelectionThatChoosesNothingIsAnError) {
  struct Case {
    std::optional<std::string> sensors;  // HEATLOG_SENSORS
    int status;
    std::string logged;  // empty: nothing
    std::string err;
  };
  // Patterns are split at commas and trimmed, and empty ones are dropped, so " , ," is the same as
  // no selection. With exclusions alone, everything else is chosen. A pattern must match a whole
  // name, which is why "Core 0" misses "coretemp/Core 0". A pattern matching nothing is reported,
  // but the status is 2 only if nothing at all was chosen. iwlwifi_1 is matched yet has no
  // reading, so it gives 1.
  const Case cases[] = {
      {std::nullopt, 0, "55.0", ""},
      {"", 0, "55.0", ""},
      {" , ,", 0, "55.0", ""},
      {"coretemp/Core*", 0, "54.0", ""},
      {"coretemp*, !*Package*", 0, "54.0", ""},
      {"!coretemp/*", 0, "52.0", ""},
      {"nvme/*,acpitz", 0, "41.9", ""},
      {"nvme/Sensor ?", 0, "41.9", ""},
      {"acpitz*", 0, "27.8", ""},  // the zone and the hwmon input of the same name
      {"!*", 2, "", "heatlog-record: HEATLOG_SENSORS: every sensor it chooses is excluded\n"},
      {"iwlwifi_1", 1, "", "heatlog-record: no temperature sensor found; nothing logged\n"},
      {"gpu*", 2, "", "heatlog-record: HEATLOG_SENSORS: no sensor matches 'gpu*'\n"},
      {"coretemp/*,!amdgpu/*, Core 0", 0, "55.0",
       "heatlog-record: HEATLOG_SENSORS: no sensor matches 'Core 0'\n"},
      {"gpu*,!amdgpu/*, Core 0", 2, "",
       "heatlog-record: HEATLOG_SENSORS: no sensor matches 'gpu*'\n"
       "heatlog-record: HEATLOG_SENSORS: no sensor matches 'Core 0'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensors.value_or("(unset)"));
    ScopedEnv sensors("HEATLOG_SENSORS", c.sensors);
    const std::string log = logs.file("heat.log");
    // A log left by the case before would make the check for no file fail and would add its line
    // to the next comparison.
    std::remove(log.c_str());
    const Outcome run = record(sysfs.path(), log, {});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    if (c.logged.empty()) {
      EXPECT_FALSE(file_exists(log));
    } else {
      EXPECT_EQ(read_file(log), "1700000000 " + c.logged + "\n");
    }
  }
}

TEST_F(SensorChoice, TheListingShowsWhatWasLeftOutWithItsValue) {
  ScopedEnv sensors("HEATLOG_SENSORS", "nvme/*,!nvme/Sensor 2,x86*");
  const Outcome listed = record(sysfs.path(), logs.file("heat.log"), {"--list"});
  EXPECT_EQ(listed.status, 0);
  const std::vector<std::string> lines = lines_of(listed.out);
  ASSERT_EQ(lines.size(), 18u) << listed.out;
  EXPECT_EQ(lines[1], "    27.8  not-chosen   acpitz");
  EXPECT_EQ(lines[2], "    52.0  counted      x86_pkg_temp");
  EXPECT_EQ(lines[3], "       -  not-chosen   iwlwifi_1");
  EXPECT_EQ(lines[16], "    41.9  not-chosen   nvme/Sensor 2");
  EXPECT_EQ(lines[17], "    52.0  hottest      x86_pkg_temp");

  // The new setting covers the one above it while both are in scope. One pattern of the two still
  // chooses sensors, so the unmatched one is a message and not a failure.
  ScopedEnv partly("HEATLOG_SENSORS", "nvme/*,amdgpu/*");
  const Outcome named = record(sysfs.path(), logs.file("heat.log"), {"--list"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.err, "heatlog-record: HEATLOG_SENSORS: no sensor matches 'amdgpu/*'\n");

  ScopedEnv wrong("HEATLOG_SENSORS", "amdgpu/*");
  const Outcome refused = record(sysfs.path(), logs.file("heat.log"), {"--list"});
  EXPECT_EQ(refused.status, 2);
  // A selection that matches nothing ends with status 2, but all the rows are printed so that the
  // user can find the right names.
  EXPECT_EQ(lines_of(refused.out).size(), 18u);  // still listed, to choose from
  EXPECT_EQ(refused.err, "heatlog-record: HEATLOG_SENSORS: no sensor matches 'amdgpu/*'\n");
}

// Choosing on machines that change: a sensor chosen with its device stays
// chosen when a twin goes, a k10temp's Tctl only counts without Tdie, and an
// exclusion that excludes nothing is no error.
TEST(SensorChoiceOverChanges, EachTreeAndSelectionGivesItsReadingAndStatus) {
  struct Case {
    const char* tree;
    std::string sensors;
    std::string logged;  // empty: nothing is
    int status;
    std::string err;
  };
  const std::string none = "heatlog-record: no temperature sensor found; nothing logged\n";
  const Case cases[] = {
      {"two sockets", "", "61.0", 0, ""},
      {"two sockets", "coretemp/Package id 0@coretemp.1", "47.0", 0, ""},
      {"socket 0 gone", "coretemp/Package id 0@coretemp.1", "47.0", 0, ""},
      {"two sockets", "coretemp/Package id 0", "61.0", 0, ""},  // either twin
      {"two sockets", "*,!coretemp/*@coretemp.0", "47.0", 0, ""},
      {"two sockets", "drivetemp/*@2:0:0:0", "32.0", 0, ""},
      {"socket 0 gone", "drivetemp/*@2:0:0:0", "32.0", 0, ""},
      {"socket 0 gone", "drivetemp/temp1", "33.0", 0, ""},
      {"socket 0 gone", "coretemp/*@coretemp.0", "", 2,
       "heatlog-record: HEATLOG_SENSORS: no sensor matches 'coretemp/*@coretemp.0'\n"},
      {"two sockets", "coretemp/*,nvme/*", "61.0", 0,
       "heatlog-record: HEATLOG_SENSORS: no sensor matches 'nvme/*'\n"},
      {"two sockets", "nosuch*", "", 2,
       "heatlog-record: HEATLOG_SENSORS: no sensor matches 'nosuch*'\n"},
      {"two sockets", "!coretemp/*,!drivetemp/*", "", 2,
       "heatlog-record: HEATLOG_SENSORS: every sensor it chooses is excluded\n"},
      {"k10temp with Tdie", "", "48.0", 0, ""},
      {"k10temp with Tdie", "!amdgpu/*", "48.0", 0, ""},
      {"k10temp with Tdie", "k10temp/Tctl", "", 1, none},
      {"k10temp alone", "", "52.0", 0, ""},
      {"k10temp alone", "!amdgpu/*,!nvme/*", "52.0", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tree) + " / " + c.sensors);
    const std::string tree = c.tree;
    TempDir sysfs, logs;
    // The last branch takes any name not listed before it, so a misspelt tree name in the table
    // would silently run on the k10temp without Tdie.
    lay_sysfs_tree(sysfs.path(), tree == "two sockets"         ? two_socket_server(true)
                                 : tree == "socket 0 gone"     ? two_socket_server(false)
                                 : tree == "k10temp with Tdie" ? k10temp_desktop(true)
                                                               : k10temp_desktop(false));
    ScopedEnv sensors("HEATLOG_SENSORS", c.sensors);
    const std::string log = logs.file("heat.log");
    const Outcome run = record(sysfs.path(), log, {});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    if (c.logged.empty()) {
      EXPECT_FALSE(file_exists(log));
    } else {
      EXPECT_EQ(read_file(log), "1700000000 " + c.logged + "\n");
    }
  }
}

TEST(SensorChoiceOverChanges, TheListingNamesTwinsByDeviceAndSaysWhyTctlDoesNotCount) {
  struct Case {
    SysfsTree tree;
    std::string list;
  };
  // The device is added only while two sources share a name. With socket 0 gone the coretemp rows
  // lose their suffix, but three drives still share drivetemp/temp1 and keep theirs. Tctl's 75.0
  // is shown as a control value and passed over, so the hottest is Tdie at 48.0; without a Tdie,
  // Tctl counts at 52.0.
  const Case cases[] = {
      {two_socket_server(true),
       "   VALUE  STATUS       SENSOR\n"
       "    61.0  counted      coretemp/Package id 0@coretemp.0\n"
       "    59.0  counted      coretemp/Core 0@coretemp.0\n"
       "    47.0  counted      coretemp/Package id 0@coretemp.1\n"
       "    45.0  counted      coretemp/Core 0@coretemp.1\n"
       "    30.0  counted      drivetemp/temp1@0:0:0:0\n"
       "    31.0  counted      drivetemp/temp1@1:0:0:0\n"
       "    32.0  counted      drivetemp/temp1@2:0:0:0\n"
       "    33.0  counted      drivetemp/temp1@3:0:0:0\n"
       "    61.0  hottest      coretemp/Package id 0@coretemp.0\n"},
      // Without a twin a name is as it always was.
      {two_socket_server(false),
       "   VALUE  STATUS       SENSOR\n"
       "    47.0  counted      coretemp/Package id 0\n"
       "    45.0  counted      coretemp/Core 0\n"
       "    31.0  counted      drivetemp/temp1@1:0:0:0\n"
       "    32.0  counted      drivetemp/temp1@2:0:0:0\n"
       "    33.0  counted      drivetemp/temp1@3:0:0:0\n"
       "    47.0  hottest      coretemp/Package id 0\n"},
      {k10temp_desktop(true),
       "   VALUE  STATUS       SENSOR\n"
       "    75.0  control      k10temp/Tctl  (a control value with an offset: the device shows "
       "Tdie)\n"
       "    48.0  counted      k10temp/Tdie\n"
       "    46.0  counted      k10temp/Tccd1\n"
       "    48.0  hottest      k10temp/Tdie\n"},
      {k10temp_desktop(false),
       "   VALUE  STATUS       SENSOR\n"
       "    52.0  counted      k10temp/Tctl\n"
       "    46.0  counted      k10temp/Tccd1\n"
       "    52.0  hottest      k10temp/Tctl\n"},
  };
  for (const Case& c : cases) {
    TempDir sysfs, logs;
    lay_sysfs_tree(sysfs.path(), c.tree);
    // Cleared so that a selection in the tester's own environment cannot change the rows.
    ScopedEnv sensors("HEATLOG_SENSORS", std::nullopt);
    const Outcome listed = record(sysfs.path(), logs.file("heat.log"), {"--list"});
    EXPECT_EQ(listed.out, c.list);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.status, 0);
  }
}

TEST(SensorNames, TwinsAreToldApartByTheirDevicesAndMissingFilesLeaveTheDirectoryName) {
  TempDir sysfs;
  SysfsTree tree;
  // Two drives of one model, a chip without a name, a label that is empty,
  // a zone without a type, and one chip with two inputs of one label.
  add_chip(tree, 0, "nvme/nvme0", "nvme", {{1, "40000", "Composite", "", ""}});
  add_chip(tree, 1, "nvme/nvme1", "nvme", {{1, "41000", "Composite", "", ""}});
  add_chip(tree, 2, "platform/quiet.0", "", {{1, "42000", "\n", "", ""}});
  // Input 10 is laid before input 9, and the names must still come out as temp9, temp10. Plain
  // text order would put temp10 first, and chip 10 ahead of chip 2.
  add_chip(tree, 10, "platform/late.0", "late",
           {{10, "43000", "", "", ""}, {9, "44000", "", "", ""}});
  // Both inputs sit on one device under one label, so the device suffix cannot separate them and
  // the input's file name is added as well.
  add_chip(tree, 11, "platform/nct6775.656", "nct6798",
           {{3, "20000", "AUXTIN", "", ""}, {4, "21000", "AUXTIN", "", ""}});
  add_zone(tree, 0, "", "39000");
  lay_sysfs_tree(sysfs.path(), tree);
  SensorScanRequest request;
  request.sysfs_root = sysfs.path();
  const SensorScan scan = scan_sensors(request);
  std::vector<std::string> names;
  for (const SensorSource& source : scan.sources) names.push_back(source.name);
  // Zones come before chips. The zone without a type takes its directory's name, the chip without
  // a name becomes hwmon2, and a label holding only a line end counts as no label, giving temp1.
  EXPECT_EQ(names, (std::vector<std::string>{"thermal_zone0", "nvme/Composite@nvme0",
                                             "nvme/Composite@nvme1", "hwmon2/temp1", "late/temp9",
                                             "late/temp10", "nct6798/AUXTIN@nct6775.656/temp3",
                                             "nct6798/AUXTIN@nct6775.656/temp4"}));
  // Asserted before the cast below, which would turn a negative index into a huge one.
  ASSERT_GE(scan.hottest, 0);
  EXPECT_EQ(scan.sources[static_cast<std::size_t>(scan.hottest)].name, "late/temp9");
  // The path is the one under class/, not the device directory that the link leads to.
  EXPECT_EQ(scan.sources[1].path, sysfs.path() + "/class/hwmon/hwmon0/temp1_input");
}

// Names made from directories are cleaned as names from files are: no
// control character reaches a terminal, no line feed makes a row of its own,
// no invalid UTF-8 reaches a metrics label.
TEST(SensorNames, DirectoryNamesAreCleanedAsFileNamesAre) {
  TempDir sysfs;
  SysfsTree tree;
  // Escape and bell characters in a directory name: printed raw, a terminal would obey them. The
  // zone has no type file, so this name is the one that is shown.
  const std::string zone = "devices/virtual/thermal/thermal_zone\x1b[2J\x07";
  tree.push_back({SysfsNode::File, zone + "/temp", "41000\n", 0644, 0});
  // The target is relative to class/thermal, so two steps up lead to the root of the tree.
  tree.push_back({SysfsNode::Link, "class/thermal/thermal_zone\x1b[2J\x07", "../../" + zone, 0, 0});
  // The part after the line feed is shaped like a listing row with 99.9 degrees. Keeping only the
  // first line of the name leaves "hwmon" and no such row.
  const std::string forged = "hwmon\n    99.9  counted      forged\x9b";
  const std::string chip = "devices/platform/odd/hwmon/" + forged;
  tree.push_back({SysfsNode::File, chip + "/temp1_input", "42000\n", 0644, 0});
  tree.push_back({SysfsNode::Link, "class/hwmon/" + forged, "../../" + chip, 0, 0});
  // The literal is split because a hex escape takes all the hex digits after it: "\xffchip" would
  // read the c as part of the number.
  add_chip(tree, 8, "platform/bad\xff.0",
           "bad\xff"
           "chip",
           {{1, "43000", "", "", ""}});
  lay_sysfs_tree(sysfs.path(), tree);
  SensorScanRequest request;
  request.sysfs_root = sysfs.path();
  request.read_unchosen = true;
  const std::string list = sensor_list_text(scan_sensors(request));
  EXPECT_EQ(list,
            "   VALUE  STATUS       SENSOR\n"
            "    41.0  counted      thermal_zone?[2J?\n"
            "    42.0  counted      hwmon/temp1\n"  // a name is its first line
            "    43.0  counted      bad?chip/temp1\n"
            "    43.0  hottest      bad?chip/temp1\n");
}

// A reader that answers some paths as a sensor that never does would be
// answered: Slow. The rest is read for real.
SysfsReader slow_at(const std::vector<std::string>& slow_paths) {
  SysfsReader direct = direct_sysfs_reader();
  // Whole strings are compared, so a listing is stalled by giving its exact glob pattern, such as
  // a path ending in "/temp*". The list is captured by value because the returned reader outlives
  // this call's argument.
  const auto is_slow = [slow_paths](const std::string& path) {
    return std::find(slow_paths.begin(), slow_paths.end(), path) != slow_paths.end();
  };
  SysfsReader reader;
  // Each callback keeps its own copy of the direct reader, so the result does not depend on locals
  // that are gone after the return.
  reader.read = [direct, is_slow](const std::string& path) {
    return is_slow(path) ? SysfsFile{SysfsStatus::Slow, "", true, 0} : direct.read(path);
  };
  reader.resolve = [direct, is_slow](const std::string& path) {
    return is_slow(path) ? SysfsFile{SysfsStatus::Slow, "", true, 0} : direct.resolve(path);
  };
  reader.list = [direct, is_slow](const std::string& pattern, bool identify) {
    return is_slow(pattern) ? SysfsListing{SysfsStatus::Slow, {}, 0}
                            : direct.list(pattern, identify);
  };
  return reader;
}

// Slow is not missing: a source whose listing, name, label, flag or value
// does not answer has a slow row saying what stalled, the reading comes from
// what answered, and no pattern is an error while a name is not known.
TEST(SensorNames, ASourceThatDoesNotAnswerIsSlowAndNamed) {
  TempDir sysfs;
  const MachineCase desktop = dead_inputs_desktop();
  lay_sysfs_tree(sysfs.path(), desktop.tree);
  const std::string root = sysfs.path();
  const std::string hwmon0 = root + "/class/hwmon/hwmon0";
  const std::string hwmon1 = root + "/class/hwmon/hwmon1";
  struct Case {
    std::vector<std::string> slow;
    std::string sensors;
    std::string hottest;
    std::string slow_row;  // one of the listing's rows
    std::string warnings;
  };
  // Each case stalls one kind of read and expects the best of the rest: with Tctl's value stuck,
  // Tccd1's 46.0 takes over from 48.1. A stuck label or name leaves the file or directory name in
  // its place. In the label case the pattern k10temp/Tctl may have meant that very input, so
  // nothing is counted and still no error is given. A stuck listing has one row for the whole
  // device or class.
  const Case cases[] = {
      // The hottest input itself.
      {{hwmon0 + "/temp1_input"},
       "",
       "46.0  hottest      k10temp/Tccd1",
       "       -  slow         k10temp/Tctl  (its value did not answer in time)",
       "heatlog: sensor 'k10temp/Tctl' (" + hwmon0 +
           "/temp1_input) did not answer in time; skipped\n"},
      // An input's fault flag: the input is not read at all.
      {{hwmon1 + "/temp6_fault"},
       "",
       "48.1  hottest      k10temp/Tctl",
       "       -  slow         nct6798/AUXTIN3  (its fault flag did not answer in time)",
       "heatlog: sensor 'nct6798/AUXTIN3' (" + hwmon1 +
           "/temp6_fault) did not answer in time; skipped\n"},
      // A label: the input is not renamed after its file, it is slow.
      {{hwmon0 + "/temp1_label"},
       "k10temp/Tctl",
       "-  hottest      (none counted)",
       "       -  slow         k10temp/temp1  (its label did not answer in time)",
       "heatlog: sensor 'k10temp/temp1' (" + hwmon0 +
           "/temp1_label) did not answer in time; skipped\n"},
      // A chip's name: its inputs are slow, the others count.
      {{hwmon0 + "/name"},
       "",
       "41.5  hottest      nct6798/CPUTIN",
       "       -  slow         hwmon0/Tctl  (its name did not answer in time)",
       "heatlog: sensor 'hwmon0/Tctl' (" + hwmon0 +
           "/name) did not answer in time; skipped\n"
           "heatlog: sensor 'hwmon0/Tccd1' (" +
           hwmon0 + "/name) did not answer in time; skipped\n"},
      // The listing of one hwmon device, with a pattern that may have meant it.
      {{hwmon0 + "/temp*"},
       "k10temp/*,nct6798/*",
       "41.5  hottest      nct6798/CPUTIN",
       "       -  slow         hwmon0  (its listing did not answer in time)",
       "heatlog: " + hwmon0 + " did not answer in time; its sensors were skipped\n"},
      // The listing of every hwmon device.
      {{root + "/class/hwmon/hwmon*"},
       "k10temp/*,acpitz",
       "27.8  hottest      acpitz",
       "       -  slow         class/hwmon  (its listing did not answer in time)",
       "heatlog: " + root + "/class/hwmon did not answer in time; its sensors were skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slow[0]);
    SensorScanRequest request;
    request.sysfs_root = root;
    request.read_unchosen = true;
    request.selection = parse_sensor_selection(c.sensors);
    const SensorScan scan = scan_sensors_through(slow_at(c.slow), request);
    const std::string list = sensor_list_text(scan);
    // The leading blanks fit both a value and the lone "-" of an empty result, which has even more
    // of them. The slow row is matched with line ends on both sides, so it must be complete.
    EXPECT_NE(list.find("    " + c.hottest + "\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\n" + c.slow_row + "\n"), std::string::npos) << list;
    EXPECT_EQ(slow_sensor_warnings(scan), c.warnings);
    // Names that could not be read might have matched, so neither an unmatched pattern nor an
    // empty choice may be claimed here.
    EXPECT_EQ(sensor_choice_errors(scan), "");
    EXPECT_FALSE(scan.chose_nothing);
  }
  // The path a warning names is cleaned as a name is.
  TempDir odd;
  SysfsTree tree;
  const std::string zone = "devices/virtual/thermal/zone\x1b]0;owned\x07";
  tree.push_back({SysfsNode::File, zone + "/temp", "41000\n", 0644, 0});
  tree.push_back({SysfsNode::Link, "class/thermal/thermal_zone0", "../../" + zone, 0, 0});
  lay_sysfs_tree(odd.path(), tree);
  SensorScanRequest request;
  request.sysfs_root = odd.path();
  // The control characters are only in the link's target. The path the scan uses goes through
  // thermal_zone0 and is printed unchanged.
  const std::string stuck = odd.path() + "/class/thermal/thermal_zone0/temp";
  EXPECT_EQ(slow_sensor_warnings(scan_sensors_through(slow_at({stuck}), request)),
            "heatlog: sensor 'thermal_zone0' (" + stuck + ") did not answer in time; skipped\n");
  // Now the root itself holds the control characters, so they are in the reported path and each
  // must come out as '?'. The stalled pattern answers Slow before the disk is asked, so nothing
  // needs to exist below this root.
  request.sysfs_root = odd.path() + "/devices/virtual/thermal/zone\x1b]0;owned\x07";
  EXPECT_EQ(slow_sensor_warnings(scan_sensors_through(
                slow_at({request.sysfs_root + "/class/thermal/thermal_zone*/temp"}), request)),
            "heatlog: " + odd.path() +
                "/devices/virtual/thermal/zone?]0;owned?/class/thermal did not answer in time; its "
                "sensors were skipped\n");
}

TEST(SensorScanBounded, GivesTheSameAnswersAsReadingDirectly) {
  for (const MachineCase& machine : machine_cases()) {
    SCOPED_TRACE(machine.machine);
    TempDir sysfs;
    lay_sysfs_tree(sysfs.path(), machine.tree);
    SensorScanRequest request;
    request.sysfs_root = sysfs.path();
    request.read_unchosen = true;
    // The listing text covers value, status and name of each source at once, so one comparison
    // shows any difference between the two ways of reading.
    EXPECT_EQ(sensor_list_text(scan_sensors(request)),
              sensor_list_text(scan_sensors_through(direct_sysfs_reader(), request)));
  }
  // The zones alone, as the event log samples them.
  TempDir sysfs;
  lay_sysfs_tree(sysfs.path(), dead_inputs_desktop().tree);
  SensorScanRequest zones;
  zones.sysfs_root = sysfs.path();
  // This tree also has hwmon chips with working inputs, so a single source shows that the chips
  // were left out and not just lower in the order.
  zones.classes = SensorClasses::ZonesOnly;
  const SensorScan scan = scan_sensors(zones);
  ASSERT_EQ(scan.sources.size(), 1u);
  EXPECT_EQ(scan.sources[0].name, "acpitz");
}

}  // namespace
