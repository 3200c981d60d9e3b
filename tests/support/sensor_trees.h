// Sensor trees laid out as real machines lay out /sys: the class
// directories hold links into /sys/devices (class/hwmon/hwmon2 ->
// ../../devices/platform/coretemp.0/hwmon/hwmon2, and its device link back
// up), and the machines of the table below are the ones people have: a
// laptop, a desktop whose unconnected inputs read 127, 255 and -128 degrees,
// a board with faulty and switched-off inputs only, an older driver with its
// inputs below device/, a single-zone board, zones that cannot be read and
// files that hold no number. The same tree is laid into a directory (a sysfs
// root for the code under test) or onto a tmpfs over /sys by a shell script
// (for a real binary in a private mount namespace).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SysfsNode {
  enum Kind { File, Link, Fifo, Directory };
  Kind kind = File;
  std::string path;      // relative to the sysfs root
  std::string contents;  // a file's contents (repeated `repeat` times when set), a link's target
  unsigned mode = 0644;  // a file's permission bits
  std::size_t repeat = 0;
};
using SysfsTree = std::vector<SysfsNode>;

// One temperature input of a chip: tempN_input, and where not empty,
// tempN_label, tempN_fault and tempN_enable.
struct ChipInput {
  int n;
  std::string value;
  std::string label;
  std::string fault;
  std::string enable;
};

// thermal_zoneN under devices/virtual/thermal with its type and temp, linked
// from class/thermal.
void add_zone(SysfsTree& tree, int n, const std::string& type, const std::string& temp);
// hwmonN of the device at devices/`device` (such as "platform/coretemp.0"),
// linked from class/hwmon, with its device link and its name file (none when
// `name` is empty), and its inputs: in hwmonN itself, or with
// `inputs_below_device` in the device's directory, as older drivers have them.
void add_chip(SysfsTree& tree, int hwmon, const std::string& device, const std::string& name,
              const std::vector<ChipInput>& inputs, bool inputs_below_device = false);

// Lays `tree` into the existing directory `root`.
void lay_sysfs_tree(const std::string& root, const SysfsTree& tree);
// Shell lines (for `set -e`) that lay `tree` below the existing directory
// `root`.
std::string sysfs_tree_script(const std::string& root, const SysfsTree& tree);

struct MachineCase {
  const char* machine;
  SysfsTree tree;
  std::string logged;      // the temperature of the line logged; empty: nothing is
  std::string list;        // heatlog-record --list
  bool as_nobody = false;  // read as an unprivileged user (files it may not read)
};

// What is wrong with a plain heatlog-record run on `machine` that ended with
// `status`, printed `out` and `err` and left `log` (the log's text; a missing
// log has none): empty when it logged the machine's value as one line and
// said nothing, or logged nothing and said "no temperature sensor found"
// with status 1 where nothing counts.
std::string machine_reading_fault(const MachineCase& machine, int status, const std::string& out,
                                  const std::string& err, bool log_exists, const std::string& log);

// The table of machines.
std::vector<MachineCase> machine_cases();

// The desktop of the table, whose unconnected inputs read 127, 255 and -128.
MachineCase dead_inputs_desktop();

// A two-socket server: coretemp.0 and coretemp.1 with the same labels, and
// four drivetemp disks at SCSI addresses 0:0:0:0 to 3:0:0:0. Without
// `socket0` its socket 0 and its first disk are gone, and the hwmon numbers
// of the rest move down, as they do when a device is not there at boot.
SysfsTree two_socket_server(bool socket0);

// A k10temp desktop: Tctl at 75.0 with Tdie at 48.0 (a Threadripper, whose
// Tctl carries an offset), or without `tdie` Tctl at 52.0 alone; Tccd1 at
// 46.0 either way.
SysfsTree k10temp_desktop(bool tdie);
