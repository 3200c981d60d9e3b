#include "sensors/sensor_scan.h"

#include <algorithm>
#include <set>
#include <utility>

#include "sensors/sensor_names.h"
#include "sensors/sensor_value.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digit run of `s` from `at`: where its value starts (past leading
// zeros, keeping the last digit) and where it ends.
struct DigitRun {
  std::size_t start;
  std::size_t end;
  std::size_t length() const { return end - start; }
};
DigitRun digit_run(const std::string& s, std::size_t at) {
  std::size_t end = at;
  while (end < s.size() && is_digit(s[end])) ++end;
  std::size_t start = at;
  while (start + 1 < end && s[start] == '0') ++start;
  return {start, end};
}

// Digit runs compare as numbers, so hwmon2 comes before hwmon10 and temp9
// before temp10.
bool natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      const DigitRun x = digit_run(a, i);
      const DigitRun y = digit_run(b, j);
      if (x.length() != y.length()) return x.length() < y.length();
      const int order = a.compare(x.start, x.length(), b, y.start, y.length());
      if (order != 0) return order < 0;
      i = x.end;
      j = y.end;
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
  // A reference: the reader has to outlive the scan made through it.
  const SysfsReader& sysfs;
  bool names;
};

// Names are read where something shows them or chooses by them.
bool reads_names(const SensorScanRequest& request) {
  return request.names_needed || !request.selection.patterns.empty();
}

// The name in the sysfs file at `path`, or empty (also when names are not
// read, unless `always`). A file that does not answer is noted on
// `candidate` as `what` stalled.
std::string name_in(const ScanReader& reader, const std::string& path, const char* what,
                    SensorCandidate& candidate, bool always = false) {
  if (!reader.names && !always) return {};
  const SysfsFile file = reader.sysfs.read(path);
  if (file.status == SysfsStatus::Slow && candidate.stalled.empty()) {
    candidate.stalled = what;
    candidate.stalled_path = path;
    candidate.stuck_since = file.stuck_since;
  }
  return file.status == SysfsStatus::Read ? sensor_name_text(file.text) : std::string();
}

// A flag that is slow, missing, cut short or no number gives false, just like one that holds
// another number.
bool reads_integer(const SysfsFile& file, long expected) {
  long value = 0;
  return file.status == SysfsStatus::Read && file.whole && parse_sensor_integer(file.text, value) &&
         value == expected;
}

// The row of a directory whose listing did not answer, named by the part of
// its path below the root.
SensorCandidate slow_listing(const std::string& root, const std::string& directory,
                             const SysfsListing& listing) {
  SensorCandidate row;
  row.path = directory;
  row.device_dir = directory;
  row.name = sensor_name_text(directory.size() > root.size() + 1 &&
                                      directory.compare(0, root.size() + 1, root + "/") == 0
                                  ? directory.substr(root.size() + 1)
                                  : last_part(directory));
  if (row.name.rfind("class/hwmon/", 0) == 0) row.name = row.name.substr(12);
  row.stalled = "listing";
  row.stalled_path = directory;
  row.stuck_since = listing.stuck_since;
  return row;
}

void find_zones(const ScanReader& reader, const std::string& root,
                std::vector<SensorCandidate>& found) {
  const SysfsListing zones = reader.sysfs.list(root + "/class/thermal/thermal_zone*/temp", false);
  if (zones.status == SysfsStatus::Slow) {
    found.push_back(slow_listing(root, root + "/class/thermal", zones));
  }
  std::vector<SysfsEntry> entries = zones.entries;
  sort_naturally(entries);
  for (const SysfsEntry& zone : entries) {
    SensorCandidate candidate;
    candidate.path = zone.path;
    candidate.device_dir = parent_of(zone.path);
    candidate.name = name_in(reader, candidate.device_dir + "/type", "type", candidate);
    if (candidate.name.empty()) candidate.name = sensor_name_text(last_part(candidate.device_dir));
    found.push_back(std::move(candidate));
  }
}

// The temp* files of one hwmon device, in the directory that holds them.
struct TempFiles {
  std::set<std::string> names;     // every temp* file there
  std::vector<SysfsEntry> inputs;  // the tempN_input ones
  bool slow = false;
  std::int64_t stuck_since = 0;
};

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TempFiles temp_files(const ScanReader& reader, const std::string& pattern, bool identify) {
  TempFiles files;
  const SysfsListing listing = reader.sysfs.list(pattern, identify);
  for (const SysfsEntry& entry : listing.entries) {
    const std::string name = last_part(entry.path);
    files.names.insert(name);
    if (ends_with(name, "_input")) files.inputs.push_back(entry);
  }
  files.slow = listing.status == SysfsStatus::Slow;
  files.stuck_since = listing.stuck_since;
  sort_naturally(files.inputs);
  return files;
}

// One device's temp* files (in one listing, so no file is opened only to
// find that it does not exist), and only for a device without inputs of its
// own those below device/, as older drivers lay them out.
TempFiles device_temp_files(const ScanReader& reader, const std::string& device) {
  TempFiles files = temp_files(reader, device + "/temp*", false);
  if (!files.slow && files.inputs.empty())
    files = temp_files(reader, device + "/device/temp*", true);
  return files;
}

// The inputs of one device whose temp* files are `files`. Its chip name is
// always read, and a k10temp's labels too: where it shows Tdie, its Tctl is
// a control value.
void add_device_inputs(const ScanReader& reader, const std::string& device, const TempFiles& files,
                       std::set<std::pair<dev_t, ino_t>>& seen,
                       std::vector<SensorCandidate>& found) {
  SensorCandidate chip_part;
  std::string chip = name_in(reader, device + "/name", "name", chip_part, true);
  if (chip.empty() && chip_part.stalled.empty()) {
    chip = name_in(reader, device + "/device/name", "name", chip_part, true);
  }
  const bool k10temp = chip == "k10temp";
  if (!reader.names || chip.empty()) chip = sensor_name_text(last_part(device));
  const std::size_t first = found.size();
  bool shows_tdie = false;
  for (const SysfsEntry& input : files.inputs) {
    if (input.inode != 0 && !seen.insert({input.device, input.inode}).second) continue;
    SensorCandidate candidate = chip_part;
    const std::string file = last_part(input.path);  // tempN_input
    candidate.number = file.substr(4, file.size() - 4 - 6);
    const std::string stem = "temp" + candidate.number;
    std::string label;
    if (files.names.count(stem + "_label") != 0) {
      label = name_in(reader, parent_of(input.path) + "/" + stem + "_label", "label", candidate,
                      k10temp);
    }
    shows_tdie = shows_tdie || (k10temp && label == "Tdie");
    candidate.control = k10temp && label == "Tctl";
    candidate.path = input.path;
    candidate.device_dir = device;
    candidate.name = chip + "/" + (label.empty() || !reader.names ? stem : label);
    candidate.has_fault = files.names.count(stem + "_fault") != 0;
    candidate.has_enable = files.names.count(stem + "_enable") != 0;
    found.push_back(std::move(candidate));
  }
  // Where only Tctl shows, it is the temperature (no offset on those parts).
  for (std::size_t i = first; i < found.size(); ++i) found[i].control &= shows_tdie;
}

void find_inputs(const ScanReader& reader, const std::string& root,
                 std::vector<SensorCandidate>& found) {
  const std::string hwmon = root + "/class/hwmon";
  SysfsListing devices = reader.sysfs.list(hwmon + "/hwmon*", false);
  if (devices.status == SysfsStatus::Slow) found.push_back(slow_listing(root, hwmon, devices));
  sort_naturally(devices.entries);
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const SysfsEntry& device_entry : devices.entries) {
    const std::string& device = device_entry.path;
    const TempFiles files = device_temp_files(reader, device);
    if (files.slow) {
      SysfsListing stalled;
      stalled.stuck_since = files.stuck_since;
      found.push_back(slow_listing(root, device, stalled));
    }
    if (!files.inputs.empty()) add_device_inputs(reader, device, files, seen, found);
  }
}

// Reads the value of a source and says whether it counts.
void evaluate(const SysfsReader& reader, const SensorCandidate& candidate, SensorSource& source) {
  const std::string stem = parent_of(candidate.path) + "/temp" + candidate.number;
  const auto stalled = [&source](const char* what, const std::string& path, const auto& answer) {
    source.status = SensorStatus::Slow;
    source.stalled = what;
    source.stalled_path = path;
    source.stuck_since = answer.stuck_since;
  };
  for (const bool marks_fault : {true, false}) {
    if (!(marks_fault ? candidate.has_fault : candidate.has_enable)) continue;
    const std::string path = stem + (marks_fault ? "_fault" : "_enable");
    const SysfsFile flag = reader.read(path);
    if (flag.status == SysfsStatus::Slow)
      return stalled(marks_fault ? "fault flag" : "enable flag", path, flag);
    if (reads_integer(flag, marks_fault ? 1 : 0)) {
      source.status = marks_fault ? SensorStatus::Fault : SensorStatus::Disabled;
      return;
    }
  }
  const SysfsFile value = reader.read(candidate.path);
  switch (value.status) {
    case SysfsStatus::Slow:
      return stalled("value", candidate.path, value);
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

// A name that did not answer (or a listing) leaves a source whose name is
// not known: a pattern might have chosen it.
bool name_unknown(const SensorCandidate& candidate) { return !candidate.stalled.empty(); }

// The names a pattern may match a candidate by: its own, with its device,
// and a twin's without it.
std::vector<const std::string*> names_of(const SensorCandidate& candidate) {
  std::vector<const std::string*> names = {&candidate.name};
  for (const std::string* other : {&candidate.qualified, &candidate.plain}) {
    if (!other->empty()) names.push_back(other);
  }
  return names;
}

bool matches(const SensorPattern& pattern, const SensorCandidate& candidate) {
  const std::vector<const std::string*> names = names_of(candidate);
  return std::any_of(names.begin(), names.end(), [&](const std::string* name) {
    return sensor_pattern_matches(pattern, *name);
  });
}

// As sensor_chosen, a pattern matching the candidate by any of its names.
bool chosen(const SensorSelection& selection, const SensorCandidate& candidate) {
  bool any_choosing = false, chosen_by_one = false;
  for (const SensorPattern& pattern : selection.patterns) {
    if (pattern.excludes && matches(pattern, candidate)) return false;
    any_choosing = any_choosing || !pattern.excludes;
    chosen_by_one = chosen_by_one || (!pattern.excludes && matches(pattern, candidate));
  }
  return !any_choosing || chosen_by_one;
}

// The patterns that chose nothing, and whether the selection chose nothing
// at all; neither while a name is unknown.
void judge_selection(const SensorSelection& selection, const std::vector<SensorCandidate>& found,
                     SensorScan& scan) {
  if (selection.patterns.empty() || std::any_of(found.begin(), found.end(), name_unknown)) return;
  for (const SensorPattern& pattern : selection.patterns) {
    if (pattern.excludes) continue;  // excluding nothing is fine
    const bool matches_one = std::any_of(
        found.begin(), found.end(), [&](const SensorCandidate& c) { return matches(pattern, c); });
    if (!matches_one) scan.unmatched_patterns.push_back(pattern.text);
  }
  scan.chose_nothing = std::none_of(found.begin(), found.end(),
                                    [&](const SensorCandidate& c) { return chosen(selection, c); });
}

// The source of a candidate, its value read where it is wanted.
SensorSource source_of(const SysfsReader& reader, const SensorScanRequest& request,
                       const SensorCandidate& candidate) {
  SensorSource source;
  source.name = candidate.name;
  source.path = candidate.path;
  if (name_unknown(candidate)) {
    source.status = SensorStatus::Slow;
    source.stalled = candidate.stalled;
    source.stalled_path = candidate.stalled_path;
    source.stuck_since = candidate.stuck_since;
    return source;
  }
  const bool is_chosen = chosen(request.selection, candidate);
  const bool counts = is_chosen && !candidate.control;
  if (counts || request.read_unchosen) evaluate(reader, candidate, source);
  if (!is_chosen) {
    source.status = SensorStatus::NotChosen;
  } else if (candidate.control && source.status != SensorStatus::Slow) {
    source.status = SensorStatus::Control;
  }
  return source;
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
    case SensorStatus::Control:
      return "control";
  }
  return "unreadable";
}

SensorScan scan_sensors_through(const SysfsReader& reader, const SensorScanRequest& request) {
  SensorScan scan;
  std::vector<SensorCandidate> found;
  const ScanReader names{reader, reads_names(request)};
  find_zones(names, request.sysfs_root, found);
  if (request.classes == SensorClasses::ZonesAndInputs) {
    find_inputs(names, request.sysfs_root, found);
  }
  if (names.names) {
    const bool by_device =
        std::any_of(request.selection.patterns.begin(), request.selection.patterns.end(),
                    [](const SensorPattern& p) { return p.glob.find('@') != std::string::npos; });
    tell_twins_apart(reader, found, by_device);
  }
  judge_selection(request.selection, found, scan);

  long hottest = 0;
  for (const SensorCandidate& candidate : found) {
    SensorSource source = source_of(reader, request, candidate);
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
  const BoundedSysfs visit = bounded_sysfs_visit(
      [&request](const SysfsReader& reader) { scan_sensors_through(reader, request); },
      request.deadlines, request.reader_marks_dir);
  if (!visit.failure.empty()) {
    // Nothing is read without the deadlines: no reading at all.
    SensorScan failed;
    failed.reader_failure = visit.failure;
    return failed;
  }
  return scan_sensors_through(visit.answers, request);
}

}  // namespace

SensorScan scan_sensors(const SensorScanRequest& request) {
  SensorScan scan = bounded_scan(request);
  const bool slow_source =
      std::any_of(scan.sources.begin(), scan.sources.end(),
                  [](const SensorSource& s) { return s.status == SensorStatus::Slow; });
  if (slow_source && !reads_names(request) && scan.reader_failure.empty()) {
    // The warning names the sources that did not answer (a slow listing is
    // named by its path): once more with the names. What is still stuck
    // answers Slow at once this time (abandoned_sysfs_reads).
    SensorScanRequest named = request;
    named.names_needed = true;
    const SensorScan first = scan;
    scan = bounded_scan(named);
    // What the first scan waited for itself is no earlier reader's.
    for (SensorSource& source : scan.sources) {
      for (const SensorSource& waited : first.sources) {
        if (waited.stalled_path == source.stalled_path && waited.stuck_since == 0) {
          source.stuck_since = 0;
        }
      }
    }
  }
  return scan;
}

bool hottest_celsius(const SensorScan& scan, double& celsius) {
  // `celsius` is left untouched when nothing counted.
  if (scan.hottest < 0) return false;
  celsius = static_cast<double>(scan.sources[static_cast<std::size_t>(scan.hottest)].millidegrees) /
            1000.0;
  return true;
}
