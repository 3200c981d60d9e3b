/*
 * Decides whether the slow file system can be mounted here and builds the command that mounts it.
 * The argument list is made in one place; the script form quotes each of its words for sh, and
 * add_slow_chip() returns such a line beside the tree entries it adds.
 */
#include "tests/support/slow_files.h"

#include <unistd.h>

#include "tests/support/sensor_trees.h"

std::string slow_files_program() { return HEATLOG_SLOW_FILES; }

bool slow_files_possible(std::string& why) {
  if (slow_files_program().empty()) {
    why = "the FUSE test file system was not built (libfuse3-dev missing)";
    return false;
  }
  if (geteuid() != 0) {
    why = "mounting it needs root";
    return false;
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    why = "no usable /dev/fuse";
    return false;
  }
  return true;
}

std::vector<std::string> slow_files_command(const std::string& mountpoint, int delay_ms,
                                            int lifetime_s, const std::vector<SlowFile>& files) {
  std::vector<std::string> argv = {slow_files_program(), mountpoint, std::to_string(delay_ms),
                                   std::to_string(lifetime_s)};
  // Each file travels as one word, name=contents, with a leading + when it is slow: temp1_input
  // holding 99000 becomes +temp1_input=99000. The listing has no contents, so a slow one is just
  // +/ and a fast one adds no word.
  for (const SlowFile& file : files) {
    if (file.name == "/") {
      if (file.slow) argv.push_back("+/");
      continue;
    }
    argv.push_back((file.slow ? "+" : "") + file.name + "=" + file.contents);
  }
  return argv;
}

std::string slow_files_script(const std::string& mountpoint, int delay_ms, int lifetime_s,
                              const std::vector<SlowFile>& files) {
  std::string line;
  for (const std::string& word : slow_files_command(mountpoint, delay_ms, lifetime_s, files)) {
    line += (line.empty() ? "" : " ") + shell_quoted(word);
  }
  return line + "\n";
}

std::string add_slow_chip(SysfsTree& tree, int delay_ms, int lifetime_s) {
  const std::string chip = "devices/platform/slow.0/hwmon/hwmon5";
  tree.push_back({SysfsNode::Directory, chip, "", 0755, 0});
  // Two levels up from class/hwmon is the root of the tree, where devices starts.
  tree.push_back({SysfsNode::Link, "class/hwmon/hwmon5", "../../" + chip, 0, 0});
  return slow_files_script("/sys/" + chip, delay_ms, lifetime_s,
                           {{"name", "slowchip\n", false},
                            {"temp1_label", "Board\n", false},
                            {"temp1_input", "99000\n", true}});
}
