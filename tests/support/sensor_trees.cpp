/*
 * Describes sensor directories as lists of nodes and lays them out in two ways. add_zone() and
 * add_chip() only append nodes to a SysfsTree; nothing touches the disk until lay_sysfs_tree()
 * makes them with system calls or the lines from sysfs_tree_script() are run. Until then a case
 * can still alter a node, found by its path. A MachineCase pairs such a tree with the value to be
 * logged and the list to be printed, and machine_reading_fault() holds a run against the former.
 * The files give thousandths of a degree, the expected texts degrees to one decimal.
 */
#include "tests/support/sensor_trees.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/test_util.h"

namespace {

void add_file(SysfsTree& tree, const std::string& path, const std::string& contents) {
  tree.push_back({SysfsNode::File, path, contents, 0644, 0});
}
void add_link(SysfsTree& tree, const std::string& path, const std::string& target) {
  tree.push_back({SysfsNode::Link, path, target, 0, 0});
}

// Needs a slash in `path`: "class/thermal/x" gives "class/thermal".
std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Makes one level at a time: "class/hwmon" gives root/class, then root/class/hwmon. The result of
// mkdir is not looked at, because nodes that share a parent find it already there.
void make_directories(const std::string& root, const std::string& relative) {
  std::string path = root;
  std::string::size_type start = 0;
  while (start < relative.size()) {
    std::string::size_type slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    path += "/" + relative.substr(start, slash - start);
    mkdir(path.c_str(), 0755);
    start = slash + 1;
  }
}

}  // namespace

void add_zone(SysfsTree& tree, int n, const std::string& type, const std::string& temp) {
  const std::string zone = "thermal_zone" + std::to_string(n);
  const std::string device = "devices/virtual/thermal/" + zone;
  add_file(tree, device + "/type", type + "\n");
  add_file(tree, device + "/temp", temp + "\n");
  // The target is resolved from class/thermal, two levels below the root, and being relative it
  // holds wherever the tree is laid.
  add_link(tree, "class/thermal/" + zone, "../../" + device);
}

void add_chip(SysfsTree& tree, int hwmon, const std::string& device, const std::string& name,
              const std::vector<ChipInput>& inputs, bool inputs_below_device) {
  const std::string hwmon_name = "hwmon" + std::to_string(hwmon);
  const std::string device_dir = "devices/" + device;
  const std::string hwmon_dir = device_dir + "/hwmon/" + hwmon_name;
  tree.push_back({SysfsNode::Directory, hwmon_dir, "", 0755, 0});
  add_link(tree, "class/hwmon/" + hwmon_name, "../../" + hwmon_dir);
  // From devices/<device>/hwmon/hwmonN back up to devices/<device>.
  add_link(tree, hwmon_dir + "/device", "../..");
  if (!name.empty()) add_file(tree, hwmon_dir + "/name", name + "\n");
  const std::string inputs_dir = inputs_below_device ? device_dir : hwmon_dir;
  for (const ChipInput& input : inputs) {
    const std::string stem = inputs_dir + "/temp" + std::to_string(input.n);
    add_file(tree, stem + "_input", input.value + "\n");
    // Only an empty string leaves a file out; a fault of "0" is still written, as a file that
    // reports none.
    if (!input.label.empty()) add_file(tree, stem + "_label", input.label + "\n");
    if (!input.fault.empty()) add_file(tree, stem + "_fault", input.fault + "\n");
    if (!input.enable.empty()) add_file(tree, stem + "_enable", input.enable + "\n");
  }
}

void lay_sysfs_tree(const std::string& root, const SysfsTree& tree) {
  for (const SysfsNode& node : tree) {
    const std::string path = root + "/" + node.path;
    // A directory node is finished by this call, so its case below does nothing; the other kinds
    // need only their parent.
    make_directories(root, node.kind == SysfsNode::Directory ? node.path : parent_of(node.path));
    bool ok = true;
    switch (node.kind) {
      case SysfsNode::File: {
        std::string contents = node.contents;
        if (node.repeat > 0) {
          contents.clear();
          for (std::size_t i = 0; i < node.repeat; ++i) contents += node.contents;
        }
        write_file(path, contents);
        // Set after the contents are written, so the umask has no say and a mode without write
        // permission is no hindrance.
        ok = chmod(path.c_str(), node.mode) == 0;
        break;
      }
      case SysfsNode::Link:
        // The target need not exist yet, so links may come before what they point to; a path
        // already taken makes this fail.
        ok = symlink(node.contents.c_str(), path.c_str()) == 0;
        break;
      case SysfsNode::Fifo:
        ok = mkfifo(path.c_str(), 0644) == 0;
        break;
      case SysfsNode::Directory:
        break;
    }
    if (!ok) throw std::runtime_error("cannot lay " + path);
  }
}

std::string sysfs_tree_script(const std::string& root, const SysfsTree& tree) {
  std::string script;
  for (const SysfsNode& node : tree) {
    const std::string path = shell_quoted(root + "/" + node.path);
    const std::string directory = shell_quoted(
        root + "/" + (node.kind == SysfsNode::Directory ? node.path : parent_of(node.path)));
    script += "mkdir -p " + directory + "\n";
    switch (node.kind) {
      case SysfsNode::File:
        if (node.repeat > 0) {
          // tr turns each zero byte into one character, so a longer text cannot be repeated this
          // way, though lay_sysfs_tree() can.
          if (node.contents.size() != 1) throw std::runtime_error("only one byte repeats");
          script += "head -c " + std::to_string(node.repeat) + " /dev/zero | tr '\\0' " +
                    shell_quoted(node.contents) + " > " + path + "\n";
        } else {
          // printf '%s' leaves percent signs and backslashes as they are and adds no newline, so
          // the file holds exactly the node's contents.
          script += "printf '%s' " + shell_quoted(node.contents) + " > " + path + "\n";
        }
        // chmod wants octal digits and to_string() prints decimal: 0644 is 420, giving 420 / 64 =
        // 6, 52 % 8 = 4 and 420 % 8 = 4. This holds for modes up to 0777.
        script += "chmod " + std::to_string(node.mode / 64) + std::to_string(node.mode / 8 % 8) +
                  std::to_string(node.mode % 8) + " " + path + "\n";
        break;
      case SysfsNode::Link:
        script += "ln -s " + shell_quoted(node.contents) + " " + path + "\n";
        break;
      case SysfsNode::Fifo:
        script += "mkfifo " + path + "\n";
        break;
      case SysfsNode::Directory:
        break;
    }
  }
  return script;
}

std::string machine_reading_fault(const MachineCase& machine, int status, const std::string& out,
                                  const std::string& err, bool log_exists, const std::string& log) {
  if (!out.empty()) return "standard output: " + out;
  if (machine.logged.empty()) {
    if (status != 1) return "status " + std::to_string(status) + ", not 1";
    if (err != "heatlog-record: no temperature sensor found; nothing logged\n")
      return "standard error: " + err;
    if (log_exists) return "a log was written: " + log;
    return {};
  }
  if (status != 0) return "status " + std::to_string(status) + ": " + err;
  if (!err.empty()) return "standard error: " + err;
  const std::vector<std::string> lines = lines_of(log);
  // What follows the first space must be the value exactly: "T 48.1" leaves "48.1". A line with no
  // space is compared whole, as npos + 1 is 0. The size test comes first and keeps lines[0] from
  // being used when there is no line.
  if (lines.size() != 1 || log.back() != '\n' ||
      lines[0].substr(lines[0].find(' ') + 1) != machine.logged) {
    return "the log is not one line with " + machine.logged + ": " + log;
  }
  return {};
}

MachineCase dead_inputs_desktop() {
  MachineCase desktop{"desktop: unconnected inputs at 127, 255 and -128, a fault, a disabled one",
                      {},
                      "48.1",
                      "",
                      false};
  add_zone(desktop.tree, 0, "acpitz", "27800");
  add_chip(desktop.tree, 0, "pci0000:00/0000:00:18.3", "k10temp",
           {{1, "48125", "Tctl", "", ""}, {3, "46000", "Tccd1", "", ""}});
  // The last two inputs read plausibly, so only their fault and enable files can keep them out.
  // Both lie below 48.1, so counting them would show in the list but not in the logged value.
  add_chip(desktop.tree, 1, "platform/nct6775.656", "nct6798",
           {{1, "34000", "SYSTIN", "", ""},
            {2, "41500", "CPUTIN", "", ""},
            {3, "127000", "AUXTIN0", "", ""},
            {4, "255000", "AUXTIN1", "", ""},
            {5, "-128000", "AUXTIN2", "", ""},
            {6, "40000", "AUXTIN3", "1", ""},
            {7, "45000", "PECI Agent 0", "0", "0"}});
  desktop.list =
      "   VALUE  STATUS       SENSOR\n"
      "    27.8  counted      acpitz\n"
      "    48.1  counted      k10temp/Tctl\n"
      "    46.0  counted      k10temp/Tccd1\n"
      "    34.0  counted      nct6798/SYSTIN\n"
      "    41.5  counted      nct6798/CPUTIN\n"
      "   127.0  implausible  nct6798/AUXTIN0\n"
      "   255.0  implausible  nct6798/AUXTIN1\n"
      "  -128.0  implausible  nct6798/AUXTIN2\n"
      "       -  fault        nct6798/AUXTIN3\n"
      "       -  disabled     nct6798/PECI Agent 0\n"
      "    48.1  hottest      k10temp/Tctl\n";
  return desktop;
}

std::vector<MachineCase> machine_cases() {
  std::vector<MachineCase> cases;

  MachineCase laptop{
      "laptop: zones, coretemp, nvme, an iwlwifi zone that cannot be read", {}, "55.0", "", false};
  add_zone(laptop.tree, 0, "acpitz", "27800");
  add_zone(laptop.tree, 1, "x86_pkg_temp", "52000");
  // The wireless card's zone answers no read while the card is down.
  laptop.tree.push_back(
      {SysfsNode::File, "devices/virtual/thermal/thermal_zone2/type", "iwlwifi_1\n", 0644, 0});
  // Opening a directory for reading succeeds but read() fails with EISDIR, even for root, so the
  // zone is there but gives no value.
  laptop.tree.push_back(
      {SysfsNode::Directory, "devices/virtual/thermal/thermal_zone2/temp", "", 0755, 0});
  laptop.tree.push_back({SysfsNode::Link, "class/thermal/thermal_zone2",
                         "../../devices/virtual/thermal/thermal_zone2", 0, 0});
  // The same name as zone 0; having no label, its input is listed as acpitz/temp1, which keeps the
  // two apart.
  add_chip(laptop.tree, 0, "LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:00", "acpitz",
           {{1, "27800", "", "", ""}});
  std::vector<ChipInput> cores = {{1, "55000", "Package id 0", "", ""}};
  for (int core = 0; core < 8; ++core) {
    // Core 0 is temp2 at 47000 and core 7 is temp9 at 54000, all below the package's 55000, which
    // stays the hottest.
    cores.push_back(
        {core + 2, std::to_string(47000 + 1000 * core), "Core " + std::to_string(core), "", ""});
  }
  // hwmon1 is left out, so the numbers have a gap that a reader must not stop at.
  add_chip(laptop.tree, 2, "platform/coretemp.0", "coretemp", cores);
  // 38850 and 41850 lie halfway between two tenths; the list expects them rounded up, to 38.9 and
  // 41.9.
  add_chip(laptop.tree, 3, "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0", "nvme",
           {{1, "38850", "Composite", "", ""},
            {2, "38850", "Sensor 1", "", ""},
            {3, "41850", "Sensor 2", "", ""}});
  laptop.list =
      "   VALUE  STATUS       SENSOR\n"
      "    27.8  counted      acpitz\n"
      "    52.0  counted      x86_pkg_temp\n"
      "       -  unreadable   iwlwifi_1\n"
      "    27.8  counted      acpitz/temp1\n"
      "    55.0  counted      coretemp/Package id 0\n"
      "    47.0  counted      coretemp/Core 0\n"
      "    48.0  counted      coretemp/Core 1\n"
      "    49.0  counted      coretemp/Core 2\n"
      "    50.0  counted      coretemp/Core 3\n"
      "    51.0  counted      coretemp/Core 4\n"
      "    52.0  counted      coretemp/Core 5\n"
      "    53.0  counted      coretemp/Core 6\n"
      "    54.0  counted      coretemp/Core 7\n"
      "    38.9  counted      nvme/Composite\n"
      "    38.9  counted      nvme/Sensor 1\n"
      "    41.9  counted      nvme/Sensor 2\n"
      "    55.0  hottest      coretemp/Package id 0\n";
  cases.push_back(laptop);

  cases.push_back(dead_inputs_desktop());

  MachineCase untrusted{
      "board whose inputs are all faulty, switched off or dead", {}, "", "", false};
  // Each input drops out for one reason: a fault, being disabled, or its value alone, as the third
  // has a fault of 0 and an enable of 1.
  add_chip(untrusted.tree, 0, "platform/nct6775.2592", "nct6775",
           {{1, "25000", "SYSTIN", "1", ""},
            {2, "30000", "CPUTIN", "", "0"},
            {3, "255000", "AUXTIN", "0", "1"}});
  untrusted.list =
      "   VALUE  STATUS       SENSOR\n"
      "       -  fault        nct6775/SYSTIN\n"
      "       -  disabled     nct6775/CPUTIN\n"
      "   255.0  implausible  nct6775/AUXTIN\n"
      "       -  hottest      (none counted)\n";
  cases.push_back(untrusted);

  // Two hwmon devices of one chip, neither with inputs of its own: the
  // inputs are read below device/, and only once. The name is there too.
  MachineCase older{"older driver: inputs at hwmonN/device/temp*_input", {}, "61.0", "", false};
  add_chip(older.tree, 0, "platform/it87.656", "",
           {{1, "61000", "", "", ""}, {2, "45000", "", "", ""}, {3, "-128000", "", "", ""}}, true);
  // Its device link leads to the same directory as hwmon0's, so reading through both would list
  // six inputs, not three.
  add_chip(older.tree, 1, "platform/it87.656", "", {}, true);
  add_file(older.tree, "devices/platform/it87.656/name", "it8728\n");
  older.list =
      "   VALUE  STATUS       SENSOR\n"
      "    61.0  counted      it8728/temp1\n"
      "    45.0  counted      it8728/temp2\n"
      "  -128.0  implausible  it8728/temp3\n"
      "    61.0  hottest      it8728/temp1\n";
  cases.push_back(older);

  MachineCase board{"single-zone board", {}, "47.2", "", false};
  add_zone(board.tree, 0, "cpu-thermal", "47236");
  board.list =
      "   VALUE  STATUS       SENSOR\n"
      "    47.2  counted      cpu-thermal\n"
      "    47.2  hottest      cpu-thermal\n";
  cases.push_back(board);

  // Read as an unprivileged user: the zone only root may read is skipped
  // like the FIFO and the directory.
  MachineCase unreadable{
      "zones that cannot be read: a FIFO, a directory, no permission", {}, "42.0", "", true};
  add_zone(unreadable.tree, 0, "fifo", "1");
  add_zone(unreadable.tree, 1, "directory", "1");
  add_zone(unreadable.tree, 2, "root-only", "70000");
  add_zone(unreadable.tree, 3, "readable", "42000");
  for (SysfsNode& node : unreadable.tree) {
    // A plain open for reading waits until a FIFO has a writer, so a reader that opens it like a
    // file would hang here.
    if (node.path == "devices/virtual/thermal/thermal_zone0/temp") node.kind = SysfsNode::Fifo;
    if (node.path == "devices/virtual/thermal/thermal_zone1/temp") node.kind = SysfsNode::Directory;
    // At 70.0 this zone would be the hottest if it could be read, and root can read it despite the
    // mode; hence the `true` above.
    if (node.path == "devices/virtual/thermal/thermal_zone2/temp") node.mode = 0600;
  }
  unreadable.list =
      "   VALUE  STATUS       SENSOR\n"
      "       -  unreadable   fifo\n"
      "       -  unreadable   directory\n"
      "       -  unreadable   root-only\n"
      "    42.0  counted      readable\n"
      "    42.0  hottest      readable\n";
  cases.push_back(unreadable);

  MachineCase garbled{"files that hold no temperature", {}, "39.0", "", false};
  // A text's place is its zone number. The third exceeds a 64-bit integer; -272999 is a number,
  // shown as -273.0, but implausible. Only 39000 counts, so a lenient reader that took " 45000" or
  // "45000 C" would log 45.0 instead.
  const char* const texts[] = {
      "hot", "0x1F", "99999999999999999999", "-272999", "45.5", "", " 45000", "45000 C", "39000"};
  int n = 0;
  for (const char* text : texts) {
    add_zone(garbled.tree, n, "zone" + std::to_string(n), text);
    ++n;
  }
  // 2 MB of '7': read no further than a value can be long.
  add_zone(garbled.tree, n, "zone" + std::to_string(n), "");
  // n is 9 here. The new contents also replace the newline add_zone() put there, so the file is
  // one unbroken run of digits.
  for (SysfsNode& node : garbled.tree) {
    if (node.path == "devices/virtual/thermal/thermal_zone" + std::to_string(n) + "/temp") {
      node.contents = "7";
      node.repeat = 2000000;
    }
  }
  garbled.list =
      "   VALUE  STATUS       SENSOR\n"
      "       -  not-a-number zone0\n"
      "       -  not-a-number zone1\n"
      "       -  not-a-number zone2\n"
      "  -273.0  implausible  zone3\n"
      "       -  not-a-number zone4\n"
      "       -  not-a-number zone5\n"
      "       -  not-a-number zone6\n"
      "       -  not-a-number zone7\n"
      "    39.0  counted      zone8\n"
      "       -  not-a-number zone9\n"
      "    39.0  hottest      zone8\n";
  cases.push_back(garbled);
  return cases;
}

SysfsTree two_socket_server(bool socket0) {
  SysfsTree tree;
  int hwmon = 0;
  struct Socket {
    int n;
    const char* package;
    const char* core;
  };
  for (const Socket& socket : {Socket{0, "61000", "59000"}, Socket{1, "47000", "45000"}}) {
    // hwmon does not advance for an absent device: coretemp.1 is hwmon1 beside socket 0 and hwmon0
    // without it, while its device path stays the same.
    if (socket.n == 0 && !socket0) continue;
    add_chip(tree, hwmon++, "platform/coretemp." + std::to_string(socket.n), "coretemp",
             {{1, socket.package, "Package id 0", "", ""}, {2, socket.core, "Core 0", "", ""}});
  }
  // Disk 1 sits at ata2/host1/target1:0:0/1:0:0:0 and reads 31000 in both layouts, though its
  // hwmon number drops from 3 to 1.
  for (int disk = socket0 ? 0 : 1; disk < 4; ++disk) {
    const std::string host = std::to_string(disk);
    add_chip(tree, hwmon++,
             "pci0000:00/0000:00:17.0/ata" + std::to_string(disk + 1) + "/host" + host + "/target" +
                 host + ":0:0/" + host + ":0:0:0",
             "drivetemp", {{1, std::to_string(30000 + 1000 * disk), "", "", ""}});
  }
  return tree;
}

SysfsTree k10temp_desktop(bool tdie) {
  SysfsTree tree;
  std::vector<ChipInput> inputs = {{1, tdie ? "75000" : "52000", "Tctl", "", ""}};
  // Tccd1 is temp3 with or without this input, so leaving Tdie out leaves a gap at temp2.
  if (tdie) inputs.push_back({2, "48000", "Tdie", "", ""});
  inputs.push_back({3, "46000", "Tccd1", "", ""});
  add_chip(tree, 0, "pci0000:00/0000:00:18.3", "k10temp", inputs);
  return tree;
}
