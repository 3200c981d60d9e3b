#include "sensors/sensor_scan.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "sensors/sensor_value.h"

namespace {

// A source found, before its value is read.
struct Candidate {
  std::string path;
  std::string name;
  std::string number;       // N of an input's tempN_input
  bool has_fault = false;   // tempN_fault exists
  bool has_enable = false;  // tempN_enable exists
};

std::string parent_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string last_part(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Digit runs compare as numbers, so hwmon2 comes before hwmon10 and temp9
// before temp10.
bool natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t i_end = i, j_end = j;
      while (i_end < a.size() && digit(a[i_end])) ++i_end;
      while (j_end < b.size() && digit(b[j_end])) ++j_end;
      std::size_t i_start = i, j_start = j;
      while (i_start + 1 < i_end && a[i_start] == '0') ++i_start;
      while (j_start + 1 < j_end && b[j_start] == '0') ++j_start;
      if (i_end - i_start != j_end - j_start) return i_end - i_start < j_end - j_start;
      const int order = a.compare(i_start, i_end - i_start, b, j_start, j_end - j_start);
      if (order != 0) return order < 0;
      i = i_end;
      j = j_end;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

void sort_naturally(std::vector<SysfsEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const SysfsEntry& a, const SysfsEntry& b) { return natural_less(a.path, b.path); });
}

// What a scan reads through, and whether it reads names at all.
struct ScanReader {
  const SysfsReader& sysfs;
  bool names;
};

// Names are read where something shows them or chooses by them.
bool reads_names(const SensorScanRequest& request) {
  return request.names_needed || !request.selection.patterns.empty();
}

// The name in a sysfs file, or empty (also when names are not read).
std::string name_in(const ScanReader& reader, const std::string& path) {
  if (!reader.names) return {};
  const SysfsFile file = reader.sysfs.read(path);
  return file.status == SysfsStatus::Read ? sensor_name_text(file.text) : std::string();
}

bool reads_integer(const SysfsFile& file, long expected) {
  long value = 0;
  return file.status == SysfsStatus::Read && file.whole && parse_sensor_integer(file.text, value) &&
         value == expected;
}

void find_zones(const ScanReader& reader, const std::string& root, SensorScan& scan,
                std::vector<Candidate>& found) {
  SysfsListing zones = reader.sysfs.list(root + "/class/thermal/thermal_zone*/temp", false);
  if (zones.status == SysfsStatus::Slow) scan.slow_directories.push_back(root + "/class/thermal");
  sort_naturally(zones.entries);
  for (const SysfsEntry& zone : zones.entries) {
    const std::string directory = parent_of(zone.path);
    std::string name = name_in(reader, directory + "/type");
    if (name.empty()) name = last_part(directory);
    found.push_back({zone.path, std::move(name), {}, false, false});
  }
}

// The temp* files of one hwmon device, in the directory that holds them.
struct TempFiles {
  std::set<std::string> names;     // every temp* file there
  std::vector<SysfsEntry> inputs;  // the tempN_input ones
};

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void add_temp_file(TempFiles& files, const SysfsEntry& entry) {
  const std::string name = last_part(entry.path);
  files.names.insert(name);
  if (ends_with(name, "_input")) files.inputs.push_back(entry);
}

// The hwmon devices are listed, then each one's temp* files (in one
// listing, so no file is opened only to find that it does not exist), and
// only for a device without inputs of its own those below device/.
void find_inputs(const ScanReader& reader, const std::string& root, SensorScan& scan,
                 std::vector<Candidate>& found) {
  const std::string hwmon = root + "/class/hwmon";
  SysfsListing devices = reader.sysfs.list(hwmon + "/hwmon*", false);
  if (devices.status == SysfsStatus::Slow) scan.slow_directories.push_back(hwmon);
  sort_naturally(devices.entries);

  std::set<std::pair<dev_t, ino_t>> seen;
  for (const SysfsEntry& device_entry : devices.entries) {
    const std::string& device = device_entry.path;
    TempFiles files;
    const SysfsListing own = reader.sysfs.list(device + "/temp*", false);
    for (const SysfsEntry& entry : own.entries) add_temp_file(files, entry);
    bool slow = own.status == SysfsStatus::Slow;
    if (!slow && files.inputs.empty()) {
      // An older driver's inputs sit in the device's own directory.
      files = TempFiles{};
      const SysfsListing below = reader.sysfs.list(device + "/device/temp*", true);
      for (const SysfsEntry& entry : below.entries) add_temp_file(files, entry);
      slow = below.status == SysfsStatus::Slow;
    }
    if (slow) scan.slow_directories.push_back(device);
    if (files.inputs.empty()) continue;
    sort_naturally(files.inputs);
    std::string chip = name_in(reader, device + "/name");
    if (chip.empty()) chip = name_in(reader, device + "/device/name");
    if (chip.empty()) chip = last_part(device);
    for (const SysfsEntry& input : files.inputs) {
      if (input.inode != 0 && !seen.insert({input.device, input.inode}).second) continue;
      const std::string file = last_part(input.path);  // tempN_input
      const std::string number = file.substr(4, file.size() - 4 - 6);
      const std::string stem = "temp" + number;
      std::string label;
      if (files.names.count(stem + "_label") != 0) {
        label = name_in(reader, parent_of(input.path) + "/" + stem + "_label");
      }
      found.push_back({input.path, chip + "/" + (label.empty() ? stem : label), number,
                       files.names.count(stem + "_fault") != 0,
                       files.names.count(stem + "_enable") != 0});
    }
  }
}

void make_names_unique(std::vector<Candidate>& found) {
  std::map<std::string, int> times;
  std::set<std::string> taken;
  for (const Candidate& candidate : found) taken.insert(candidate.name);
  for (Candidate& candidate : found) {
    const int n = ++times[candidate.name];
    if (n == 1) continue;
    std::string name;
    for (int k = n;; ++k) {
      name = candidate.name + "#" + std::to_string(k);
      if (taken.insert(name).second) break;
    }
    candidate.name = std::move(name);
  }
}

// Reads the value of a source and says whether it counts.
void evaluate(const SysfsReader& reader, const Candidate& candidate, SensorSource& source) {
  const std::string stem = parent_of(candidate.path) + "/temp" + candidate.number;
  for (const bool marks_fault : {true, false}) {
    if (!(marks_fault ? candidate.has_fault : candidate.has_enable)) continue;
    const SysfsFile flag = reader.read(stem + (marks_fault ? "_fault" : "_enable"));
    if (flag.status == SysfsStatus::Slow) {
      source.status = SensorStatus::Slow;
      return;
    }
    if (reads_integer(flag, marks_fault ? 1 : 0)) {
      source.status = marks_fault ? SensorStatus::Fault : SensorStatus::Disabled;
      return;
    }
  }
  const SysfsFile value = reader.read(candidate.path);
  switch (value.status) {
    case SysfsStatus::Slow:
      source.status = SensorStatus::Slow;
      return;
    case SysfsStatus::Missing:
    case SysfsStatus::Unreadable:
      source.status = SensorStatus::Unreadable;
      return;
    case SysfsStatus::Read:
      break;
  }
  long millidegrees = 0;
  if (!value.whole || !parse_sensor_integer(value.text, millidegrees)) {
    source.status = SensorStatus::NotANumber;
    return;
  }
  source.has_value = true;
  source.millidegrees = millidegrees;
  source.status =
      plausible_millidegrees(millidegrees) ? SensorStatus::Counted : SensorStatus::Implausible;
}

}  // namespace

const char* sensor_status_word(SensorStatus status) {
  switch (status) {
    case SensorStatus::Counted:
      return "counted";
    case SensorStatus::NotChosen:
      return "not-chosen";
    case SensorStatus::Fault:
      return "fault";
    case SensorStatus::Disabled:
      return "disabled";
    case SensorStatus::Implausible:
      return "implausible";
    case SensorStatus::NotANumber:
      return "not-a-number";
    case SensorStatus::Unreadable:
      return "unreadable";
    case SensorStatus::Slow:
      return "slow";
  }
  return "unreadable";
}

SensorScan scan_sensors_through(const SysfsReader& reader, const SensorScanRequest& request) {
  SensorScan scan;
  std::vector<Candidate> found;
  const ScanReader names{reader, reads_names(request)};
  find_zones(names, request.sysfs_root, scan, found);
  if (request.classes == SensorClasses::ZonesAndInputs) {
    find_inputs(names, request.sysfs_root, scan, found);
  }
  make_names_unique(found);

  for (const SensorPattern& pattern : request.selection.patterns) {
    const bool matches_one = std::any_of(found.begin(), found.end(), [&](const Candidate& c) {
      return sensor_pattern_matches(pattern, c.name);
    });
    if (!matches_one) scan.unmatched_patterns.push_back(pattern.text);
  }

  long hottest = 0;
  for (const Candidate& candidate : found) {
    SensorSource source;
    source.name = candidate.name;
    source.path = candidate.path;
    const bool chosen = sensor_chosen(request.selection, candidate.name);
    if (chosen || request.read_unchosen) evaluate(reader, candidate, source);
    if (!chosen) source.status = SensorStatus::NotChosen;
    if (source.status == SensorStatus::Counted &&
        (scan.hottest < 0 || source.millidegrees > hottest)) {
      scan.hottest = static_cast<int>(scan.sources.size());
      hottest = source.millidegrees;
    }
    scan.sources.push_back(std::move(source));
  }
  return scan;
}

namespace {

SensorScan bounded_scan(const SensorScanRequest& request) {
  const SysfsReader answered = bounded_sysfs_reader(
      [&request](const SysfsReader& reader) { scan_sensors_through(reader, request); },
      request.deadlines);
  return scan_sensors_through(answered, request);
}

}  // namespace

SensorScan scan_sensors(const SensorScanRequest& request) {
  SensorScan scan = bounded_scan(request);
  const bool slow_source =
      std::any_of(scan.sources.begin(), scan.sources.end(),
                  [](const SensorSource& s) { return s.status == SensorStatus::Slow; });
  if (slow_source && !reads_names(request)) {
    // The warning names the sources that did not answer (a slow listing is
    // named by its path): once more with the names. What is still stuck
    // answers Slow at once this time (abandoned_sysfs_reads).
    SensorScanRequest named = request;
    named.names_needed = true;
    scan = bounded_scan(named);
  }
  return scan;
}

bool hottest_celsius(const SensorScan& scan, double& celsius) {
  if (scan.hottest < 0) return false;
  celsius = static_cast<double>(scan.sources[static_cast<std::size_t>(scan.hottest)].millidegrees) /
            1000.0;
  return true;
}
