/*
 * Builds the commands and shell text with which a test mounts a fake sensor tree in a mount
 * namespace of its own.
 */
#include "tests/support/private_mounts.h"

#include "tests/support/test_util.h"

bool private_mounts_allowed(std::string& why) {
  static const RunResult probe = run_command({"unshare", "-m", "--propagation", "private", "true"});
  why = probe.err;
  return probe.finished && probe.status == 0;
}

std::vector<std::string> in_private_mounts(const std::string& script) {
  return {"unshare", "-m", "--propagation", "private", "sh", "-c", script};
}

std::string fake_sysfs_script(const std::vector<FakeSensor>& sensors) {
  std::string script =
      "set -e\n"
      "mount -t tmpfs -o size=1m,mode=0755 heatlog-test-sysfs /sys/class\n";
  for (const FakeSensor& s : sensors) {
    // For "thermal/thermal_zone0/temp" and "45000" the script makes
    // /sys/class/thermal/thermal_zone0 and writes 45000 with a line feed into temp. Both strings
    // land inside single quotes, so neither may contain one.
    const std::string path = std::string("/sys/class/") + s.path;
    script += "mkdir -p '" + path.substr(0, path.rfind('/')) + "'\n";
    script += "printf '%s\\n' '" + std::string(s.millidegrees) + "' > '" + path + "'\n";
  }
  return script;
}

std::string sysfs_tree_mount_script(const SysfsTree& tree) {
  return "set -e\n"
         "mount -t tmpfs -o size=16m,mode=0755 heatlog-test-sysfs /sys\n" +
         sysfs_tree_script("/sys", tree);
}
