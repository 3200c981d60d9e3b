/*
 * Makes names unique in two passes: candidates sharing a name first get their device after an '@',
 * then those still alike get the stem of their input. Both passes count the names before changing
 * them, so every twin is renamed and not just the later ones. A candidate that stalled keeps its
 * name but still counts as a twin for the others.
 */
#include "sensors/sensor_names.h"

#include <map>
#include <set>

#include "sensors/sensor_value.h"

namespace {

// Number "3" gives "temp3"; without a number the directory names it, as in "thermal_zone4".
std::string stem_of(const SensorCandidate& candidate) {
  return candidate.number.empty() ? last_part(candidate.device_dir) : "temp" + candidate.number;
}

}  // namespace

std::string last_part(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty both for a path without a slash and for one whose only slash comes first, such as "/sys".
std::string parent_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string device_name(const SysfsReader& reader, const std::string& device_dir,
                        SensorCandidate& candidate) {
  const std::string link = device_dir + "/device";
  const SysfsFile target = reader.resolve(link);
  if (target.status == SysfsStatus::Slow) {
    candidate.stalled = "device link";
    candidate.stalled_path = link;
    candidate.stuck_since = target.stuck_since;
    return {};
  }
  // Any status but Read, and a target whose cleaned name is empty, falls back to the directory's
  // own name.
  const std::string name =
      sensor_name_text(last_part(target.status == SysfsStatus::Read ? target.text : device_dir));
  return name.empty() ? sensor_name_text(last_part(device_dir)) : name;
}

void tell_twins_apart(const SysfsReader& reader, std::vector<SensorCandidate>& candidates,
                      bool qualify_all) {
  std::map<std::string, int> times;
  for (const SensorCandidate& candidate : candidates) ++times[candidate.name];
  // One look-up per device, however many inputs it has.
  std::map<std::string, std::string> devices;
  for (SensorCandidate& candidate : candidates) {
    const bool twin = times[candidate.name] > 1;
    if (!candidate.stalled.empty() || (!twin && !qualify_all)) continue;
    auto known = devices.find(candidate.device_dir);
    if (known == devices.end()) {
      const std::string device = device_name(reader, candidate.device_dir, candidate);
      // A stalled link is not put in the map: a later candidate of the same directory would find
      // an empty device there and never have its own stalled fields set.
      if (!candidate.stalled.empty()) continue;
      known = devices.emplace(candidate.device_dir, device).first;
    }
    candidate.qualified = candidate.name + "@" + known->second;
    if (twin) {
      candidate.plain = candidate.name;
      candidate.name = candidate.qualified;
    }
  }
  // Two alike on one device: the input's own file tells them apart.
  std::map<std::string, int> still;
  for (const SensorCandidate& candidate : candidates) ++still[candidate.name];
  // Holds every present name before any is changed, so a new one cannot collide with a candidate
  // not yet reached.
  std::set<std::string> taken;
  for (const SensorCandidate& candidate : candidates) taken.insert(candidate.name);
  for (SensorCandidate& candidate : candidates) {
    if (still[candidate.name] < 2 || !candidate.stalled.empty()) continue;
    const std::string base =
        candidate.name + (candidate.name.find('@') == std::string::npos ? "@" : "/");
    std::string name = base + stem_of(candidate);
    // insert() both tests and claims the name. If ".../temp3" is taken, ".../temp3#2" is tried,
    // then "#3", until one is free.
    for (int k = 2; !taken.insert(name).second; ++k) {
      name = base + stem_of(candidate) + "#" + std::to_string(k);
    }
    candidate.name = name;
    if (!candidate.qualified.empty()) candidate.qualified = name;
  }
}
