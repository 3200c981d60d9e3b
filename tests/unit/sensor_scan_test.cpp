// Which sensor readings count, what they are called and what heatlog-record
// makes of them, on sensor trees laid out as real machines have them
// (tests/support/sensor_trees), read through the recorder's sysfs root.
#include "sensors/sensor_scan.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

constexpr uid_t kNobody = 65534;

std::int64_t fixed_clock() { return 1700000000; }

struct Outcome {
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
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
      const int status = run_recorder(args, env);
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
  ASSERT_EQ(chmod(dir.path().c_str(), writable ? 0777 : 0755), 0);
}

TEST(SensorMachines, EachLogsItsHottestTrustworthyInputAndListsEverySource) {
  for (const MachineCase& machine : machine_cases()) {
    SCOPED_TRACE(machine.machine);
    if (machine.as_nobody && geteuid() != 0) {
      std::printf("skipping '%s': dropping to nobody needs root\n", machine.machine);
      continue;
    }
    TempDir sysfs, logs;
    open_up(sysfs, false);
    open_up(logs, true);
    lay_sysfs_tree(sysfs.path(), machine.tree);
    const std::string log = logs.file("heat.log");

    const Outcome listed = record(sysfs.path(), log, {"--list"}, machine.as_nobody);
    EXPECT_EQ(listed.out, machine.list);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.status, machine.logged.empty() ? 1 : 0);
    EXPECT_FALSE(file_exists(log));  // a listing logs nothing

    const Outcome run = record(sysfs.path(), log, {}, machine.as_nobody);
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

class SensorChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const MachineCase& machine : machine_cases()) {
      if (machine.logged == "55.0") lay_sysfs_tree(sysfs.path(), machine.tree);  // the laptop
    }
  }
  TempDir sysfs, logs;
};

TEST_F(SensorChoice, PatternsChooseByNameAndAPatternThatChoosesNothingIsAnError) {
  struct Case {
    std::optional<std::string> sensors;  // HEATLOG_SENSORS
    int status;
    std::string logged;  // empty: nothing
    std::string err;
  };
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
      {"!*", 1, "", "heatlog-record: no temperature sensor found; nothing logged\n"},
      {"iwlwifi_1", 1, "", "heatlog-record: no temperature sensor found; nothing logged\n"},
      {"gpu*", 2, "", "heatlog-record: HEATLOG_SENSORS: no sensor matches 'gpu*'\n"},
      {"coretemp/*,!amdgpu/*, Core 0", 2, "",
       "heatlog-record: HEATLOG_SENSORS: no sensor matches '!amdgpu/*'\n"
       "heatlog-record: HEATLOG_SENSORS: no sensor matches 'Core 0'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensors.value_or("(unset)"));
    ScopedEnv sensors("HEATLOG_SENSORS", c.sensors);
    const std::string log = logs.file("heat.log");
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

  ScopedEnv wrong("HEATLOG_SENSORS", "nvme/*,amdgpu/*");
  const Outcome refused = record(sysfs.path(), logs.file("heat.log"), {"--list"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(lines_of(refused.out).size(), 18u);  // still listed, to choose from
  EXPECT_EQ(refused.err, "heatlog-record: HEATLOG_SENSORS: no sensor matches 'amdgpu/*'\n");
}

TEST(SensorNames, TwinsAreToldApartAndMissingFilesLeaveTheDirectoryName) {
  TempDir sysfs;
  SysfsTree tree;
  // Two drives of one model, a chip without a name, a label that is empty,
  // a zone without a type.
  add_chip(tree, 0, "nvme/nvme0", "nvme", {{1, "40000", "Composite", "", ""}});
  add_chip(tree, 1, "nvme/nvme1", "nvme", {{1, "41000", "Composite", "", ""}});
  add_chip(tree, 2, "platform/quiet.0", "", {{1, "42000", "\n", "", ""}});
  add_chip(tree, 10, "platform/late.0", "late",
           {{10, "43000", "", "", ""}, {9, "44000", "", "", ""}});
  add_zone(tree, 0, "", "39000");
  lay_sysfs_tree(sysfs.path(), tree);
  SensorScanRequest request;
  request.sysfs_root = sysfs.path();
  const SensorScan scan = scan_sensors(request);
  std::vector<std::string> names;
  for (const SensorSource& source : scan.sources) names.push_back(source.name);
  EXPECT_EQ(names, (std::vector<std::string>{"thermal_zone0", "nvme/Composite", "nvme/Composite#2",
                                             "hwmon2/temp1", "late/temp9", "late/temp10"}));
  ASSERT_GE(scan.hottest, 0);
  EXPECT_EQ(scan.sources[static_cast<std::size_t>(scan.hottest)].name, "late/temp9");
  EXPECT_EQ(scan.sources[1].path, sysfs.path() + "/class/hwmon/hwmon0/temp1_input");
}

// A reader that answers some paths as a sensor that never does would be
// answered: Slow. The rest is read for real.
SysfsReader slow_at(const std::vector<std::string>& slow_paths) {
  SysfsReader direct = direct_sysfs_reader();
  SysfsReader reader;
  reader.read = [direct, slow_paths](const std::string& path) {
    for (const std::string& slow : slow_paths) {
      if (path == slow) return SysfsFile{SysfsStatus::Slow, "", true};
    }
    return direct.read(path);
  };
  reader.list = [direct, slow_paths](const std::string& pattern, bool identify) {
    for (const std::string& slow : slow_paths) {
      if (pattern == slow) return SysfsListing{SysfsStatus::Slow, {}};
    }
    return direct.list(pattern, identify);
  };
  return reader;
}

TEST(SensorNames, ASourceThatDoesNotAnswerIsSlowAndNamed) {
  TempDir sysfs;
  const MachineCase desktop = dead_inputs_desktop();
  lay_sysfs_tree(sysfs.path(), desktop.tree);
  const std::string root = sysfs.path();
  SensorScanRequest request;
  request.sysfs_root = root;
  struct Case {
    std::vector<std::string> slow;
    std::string hottest;
    std::string warnings;
  };
  const Case cases[] = {
      // The hottest input itself.
      {{root + "/class/hwmon/hwmon0/temp1_input"},
       "46.0  hottest      k10temp/Tccd1",
       "heatlog: sensor 'k10temp/Tctl' (" + root +
           "/class/hwmon/hwmon0/temp1_input) did not answer in time; skipped\n"},
      // An input's fault flag: the input is not read at all.
      {{root + "/class/hwmon/hwmon1/temp6_fault"},
       "48.1  hottest      k10temp/Tctl",
       "heatlog: sensor 'nct6798/AUXTIN3' (" + root +
           "/class/hwmon/hwmon1/temp6_input) did not answer in time; skipped\n"},
      // A chip's name: the directory's name stands in, the inputs are read.
      {{root + "/class/hwmon/hwmon0/name"}, "48.1  hottest      hwmon0/Tctl", ""},
      // The listing of one hwmon device's files.
      {{root + "/class/hwmon/hwmon0/temp*"},
       "41.5  hottest      nct6798/CPUTIN",
       "heatlog: " + root +
           "/class/hwmon/hwmon0 did not answer in time; its sensors were skipped\n"},
      // The listing of every hwmon device.
      {{root + "/class/hwmon/hwmon*"},
       "27.8  hottest      acpitz",
       "heatlog: " + root + "/class/hwmon did not answer in time; its sensors were skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slow[0]);
    const SensorScan scan = scan_sensors_through(slow_at(c.slow), request);
    const std::string list = sensor_list_text(scan);
    EXPECT_NE(list.find("    " + c.hottest + "\n"), std::string::npos) << list;
    EXPECT_EQ(slow_sensor_warnings(scan), c.warnings);
    if (!c.warnings.empty() && c.warnings.find("sensor '") != std::string::npos) {
      EXPECT_NE(list.find("       -  slow         "), std::string::npos) << list;
    }
  }
}

TEST(SensorScanBounded, GivesTheSameAnswersAsReadingDirectly) {
  for (const MachineCase& machine : machine_cases()) {
    SCOPED_TRACE(machine.machine);
    TempDir sysfs;
    lay_sysfs_tree(sysfs.path(), machine.tree);
    SensorScanRequest request;
    request.sysfs_root = sysfs.path();
    request.read_unchosen = true;
    EXPECT_EQ(sensor_list_text(scan_sensors(request)),
              sensor_list_text(scan_sensors_through(direct_sysfs_reader(), request)));
  }
  // The zones alone, as the event log samples them.
  TempDir sysfs;
  lay_sysfs_tree(sysfs.path(), dead_inputs_desktop().tree);
  SensorScanRequest zones;
  zones.sysfs_root = sysfs.path();
  zones.classes = SensorClasses::ZonesOnly;
  const SensorScan scan = scan_sensors(zones);
  ASSERT_EQ(scan.sources.size(), 1u);
  EXPECT_EQ(scan.sources[0].name, "acpitz");
}

}  // namespace
