#include "sensors/sensor_scan.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "sensors/sensor_value.h"

namespace {

// A source found, before its value is read.
struct Candidate {
  SensorKind kind;
  std::string path;
  std::string name;
  std::string number;  // N of an input's tempN_input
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

// The name in a sysfs file, or empty.
std::string name_in(const SysfsReader& reader, const std::string& path) {
  const SysfsFile file = reader.read(path);
  return file.status == SysfsStatus::Read ? sensor_name_text(file.text) : std::string();
}

bool reads_integer(const SysfsFile& file, long expected) {
  long value = 0;
  return file.status == SysfsStatus::Read && file.whole && parse_sensor_integer(file.text, value) &&
         value == expected;
}

void find_zones(const SysfsReader& reader, const std::string& root, SensorScan& scan,
                std::vector<Candidate>& found) {
  SysfsListing zones = reader.list(root + "/class/thermal/thermal_zone*/temp", false);
  if (zones.status == SysfsStatus::Slow) scan.slow_directories.push_back(root + "/class/thermal");
  sort_naturally(zones.entries);
  for (const SysfsEntry& zone : zones.entries) {
    const std::string directory = parent_of(zone.path);
    std::string name = name_in(reader, directory + "/type");
    if (name.empty()) name = last_part(directory);
    found.push_back({SensorKind::Zone, zone.path, std::move(name), {}, false, false});
  }
}

// The temp* files of one hwmon device, in the directory that holds them.
struct TempFiles {
  std::set<std::string> names;      // every temp* file there
  std::vector<SysfsEntry> inputs;   // the tempN_input ones
};

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void add_temp_file(std::map<std::string, TempFiles>& devices, const std::string& device,
                   const SysfsEntry& entry) {
  TempFiles& files = devices[device];
  const std::string name = last_part(entry.path);
  files.names.insert(name);
  if (ends_with(name, "_input")) files.inputs.push_back(entry);
}

// Every hwmon device's files are listed at once (one listing of its own
// temp* files, one of those below device/), so no file is opened only to
// find that it does not exist.
void find_inputs(const SysfsReader& reader, const std::string& root, SensorScan& scan,
                 std::vector<Candidate>& found) {
  const SysfsListing own = reader.list(root + "/class/hwmon/hwmon*/temp*", false);
  const SysfsListing below = reader.list(root + "/class/hwmon/hwmon*/device/temp*", true);
  if (own.status == SysfsStatus::Slow || below.status == SysfsStatus::Slow) {
    scan.slow_directories.push_back(root + "/class/hwmon");
  }
  std::map<std::string, TempFiles> own_files, device_files;
  for (const SysfsEntry& entry : own.entries) add_temp_file(own_files, parent_of(entry.path), entry);
  for (const SysfsEntry& entry : below.entries) {
    add_temp_file(device_files, parent_of(parent_of(entry.path)), entry);
  }
  // Each device with its inputs: its own, or else those below device/.
  std::vector<std::pair<std::string, const TempFiles*>> devices;
  for (const auto& [device, files] : own_files) {
    if (!files.inputs.empty()) devices.push_back({device, &files});
  }
  for (const auto& [device, files] : device_files) {
    const auto own_entry = own_files.find(device);
    if (!files.inputs.empty() && (own_entry == own_files.end() || own_entry->second.inputs.empty())) {
      devices.push_back({device, &files});
    }
  }
  std::sort(devices.begin(), devices.end(),
            [](const auto& a, const auto& b) { return natural_less(a.first, b.first); });

  std::set<std::pair<dev_t, ino_t>> seen;
  for (const auto& [device, files] : devices) {
    std::vector<SysfsEntry> inputs = files->inputs;
    sort_naturally(inputs);
    std::string chip = name_in(reader, device + "/name");
    if (chip.empty()) chip = name_in(reader, device + "/device/name");
    if (chip.empty()) chip = last_part(device);
    for (const SysfsEntry& input : inputs) {
      if (input.inode != 0 && !seen.insert({input.device, input.inode}).second) continue;
      const std::string file = last_part(input.path);  // tempN_input
      const std::string number = file.substr(4, file.size() - 4 - 6);
      const std::string stem = "temp" + number;
      std::string label;
      if (files->names.count(stem + "_label") != 0) {
        label = name_in(reader, parent_of(input.path) + "/" + stem + "_label");
      }
      found.push_back({SensorKind::Input, input.path, chip + "/" + (label.empty() ? stem : label),
                       number, files->names.count(stem + "_fault") != 0,
                       files->names.count(stem + "_enable") != 0});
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
    case SensorStatus::Counted: return "counted";
    case SensorStatus::NotChosen: return "not-chosen";
    case SensorStatus::Fault: return "fault";
    case SensorStatus::Disabled: return "disabled";
    case SensorStatus::Implausible: return "implausible";
    case SensorStatus::NotANumber: return "not-a-number";
    case SensorStatus::Unreadable: return "unreadable";
    case SensorStatus::Slow: return "slow";
  }
  return "unreadable";
}

SensorScan scan_sensors_through(const SysfsReader& reader, const SensorScanRequest& request) {
  SensorScan scan;
  std::vector<Candidate> found;
  find_zones(reader, request.sysfs_root, scan, found);
  if (request.classes == SensorClasses::ZonesAndInputs) {
    find_inputs(reader, request.sysfs_root, scan, found);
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
    source.kind = candidate.kind;
    source.name = candidate.name;
    source.path = candidate.path;
    const bool chosen = sensor_chosen(request.selection, candidate.name);
    if (chosen || request.read_unchosen) evaluate(reader, candidate, source);
    if (!chosen) source.status = SensorStatus::NotChosen;
    if (source.status == SensorStatus::Counted && (scan.hottest < 0 || source.millidegrees > hottest)) {
      scan.hottest = static_cast<int>(scan.sources.size());
      hottest = source.millidegrees;
    }
    scan.sources.push_back(std::move(source));
  }
  return scan;
}

SensorScan scan_sensors(const SensorScanRequest& request) {
  const SysfsReader answered = bounded_sysfs_reader(
      [&request](const SysfsReader& reader) { scan_sensors_through(reader, request); },
      request.deadlines);
  return scan_sensors_through(answered, request);
}

bool hottest_celsius(const SensorScan& scan, double& celsius) {
  if (scan.hottest < 0) return false;
  celsius = static_cast<double>(scan.sources[static_cast<std::size_t>(scan.hottest)].millidegrees) /
            1000.0;
  return true;
}
