/*
 * Checks the pair of values sampled from sysfs, the hottest thermal zone and then the battery
 * charge, against a made-up tree in a temporary directory. FakeSysfs writes the temp and capacity
 * files, and the tests pass its root to sample_system_probes and compare the strings that come
 * back. A value that cannot be had is an empty string in its place, so the pair keeps its
 * positions.
 */
#include "sampler/system_probes.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include "files/parent_directories.h"
#include "tests/support/test_util.h"

namespace {

class FakeSysfs {
 public:
  void zone(const std::string& name, const char* temp) {
    entry("class/thermal/" + name, "temp", temp);
  }
  void supply(const std::string& name, const char* capacity) {
    entry("class/power_supply/" + name, "capacity", capacity);
  }
  std::string root() const { return dir_.path(); }

 private:
  // The directory is made even when contents is null, which gives a zone or supply that exists but
  // lacks its file.
  void entry(const std::string& directory, const std::string& file, const char* contents) {
    make_parent_directories(dir_.file(directory + "/" + file));
    if (contents != nullptr) write_file(dir_.file(directory + "/" + file), contents);
  }
  TempDir dir_;
};

TEST(Probes, HottestZoneThatCountsAsAReadingWould) {
  FakeSysfs sysfs;
  sysfs.zone("thermal_zone0", "45000\n");
  sysfs.zone("thermal_zone1", "52000\n");
  sysfs.zone("thermal_zone2", "garbage");
  sysfs.zone("thermal_zone3", nullptr);  // no temp file
  sysfs.zone("thermal_zone4", "-3000");
  sysfs.zone("thermal_zone5", "127000\n");  // a dead sensor's value
  sysfs.zone("thermal_zone6", "  99000");   // no number
  // Too large for a 64-bit integer. Like zones 5 and 6 and the cooling device it would beat 52000
  // if it were accepted.
  sysfs.zone("thermal_zone7", "99999999999999999999");
  sysfs.zone("cooling_device0", "99000");  // not a zone
  sysfs.supply("AC", "100");
  sysfs.supply("bat9", "11");  // the prefix is case-sensitive
  sysfs.supply("BAT0", "64\n");
  EXPECT_EQ(sample_system_probes(sysfs.root()), (std::vector<std::string>{"52000", "64"}));
}

TEST(Probes, TheZonesChosenByHeatlogSensors) {
  FakeSysfs sysfs;
  sysfs.zone("thermal_zone0", "45000\n");
  sysfs.zone("thermal_zone1", "52000\n");
  struct Case {
    const char* sensors;
    const char* value;
  };
  // A pattern that only names hardware-monitor inputs chooses no zone; it
  // is no error here, where only zones are read.
  const Case cases[] = {
      {"!thermal_zone1", "45000"}, {"thermal_zone*", "52000"}, {"coretemp/*", ""}, {"", "52000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensors);
    // Set anew for each case. Leaving out zone 1 drops the hotter reading, so 45000 remains; the
    // wildcard keeps both zones and 52000 wins.
    ScopedEnv sensors("HEATLOG_SENSORS", c.sensors);
    EXPECT_EQ(sample_system_probes(sysfs.root())[0], c.value);
  }
}

TEST(Probes, NothingReadableGivesEmptyValues) {
  {
    TempDir empty;
    EXPECT_EQ(sample_system_probes(empty.path()), (std::vector<std::string>{"", ""}));
  }
  FakeSysfs sysfs;
  sysfs.zone("thermal_zone0", "-5");  // below zero does not count
  sysfs.zone("thermal_zone1", "hot");
  sysfs.supply("BAT0", "unknown");
  sysfs.supply("AC0", "100");
  EXPECT_EQ(sample_system_probes(sysfs.root()), (std::vector<std::string>{"", ""}));
  // Zero is the lowest temperature that counts: it comes back as "0", not as an empty value.
  FakeSysfs zero;
  zero.zone("thermal_zone0", "0");
  EXPECT_EQ(sample_system_probes(zero.root())[0], "0");
}

TEST(Probes, FirstReadableBatteryInDirectoryOrder) {
  FakeSysfs sysfs;
  sysfs.supply("BAT0", "40");
  sysfs.supply("BAT1", "90");
  sysfs.supply("BAT2", nullptr);
  // A negative number counts for a battery, though it does not for a zone.
  sysfs.supply("BATX", "-7");
  // Whatever order the file system lists them in, the first one with a number wins.
  std::string expected;
  DIR* listing = opendir((sysfs.root() + "/class/power_supply").c_str());
  ASSERT_NE(listing, nullptr);
  // Lists the directory as the probe would and stops at the first supply with a number. BAT2 has
  // no capacity file and is passed over: in the order BAT2, BAT1, BAT0 the answer is 90.
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "BAT0") expected = "40";
    if (name == "BAT1") expected = "90";
    if (name == "BATX") expected = "-7";
    if (!expected.empty()) break;
  }
  closedir(listing);
  EXPECT_EQ(sample_system_probes(sysfs.root())[1], expected);
}

}  // namespace
