// The names a user knows the sources by, and how two that would have the
// same name are told apart: by their devices, never by the order of a scan,
// so a name does not move to another sensor when a device comes or goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensors/sysfs_files.h"

// A source found, before its value is read.
struct SensorCandidate {
  std::string path;        // the file holding the value; for a slow listing, the directory
  std::string name;        // as shown
  std::string device_dir;  // the zone's or the hwmon device's directory
  std::string number;      // N of an input's tempN_input
  bool has_fault = false;  // tempN_fault exists
  bool has_enable = false;
  bool control = false;  // a k10temp's Tctl where the device shows Tdie
  // The name with its device ("coretemp/Core 0@coretemp.1"), when it was
  // looked up: a pattern may name a source so whether or not it has a twin.
  std::string qualified;
  // A twin's name without its device ("coretemp/Core 0"), which chooses
  // every twin as it would a source without one.
  std::string plain;
  // What of it did not answer (sensor_scan.h, SensorSource::stalled).
  std::string stalled;
  std::string stalled_path;
  std::int64_t stuck_since = 0;
};

// The device's own name for the zone or hwmon directory `device_dir`: the
// last part of where its `device` link leads (coretemp.1, 0000:03:00.0,
// 2:0:0:0, LNXTHERM:01), cleaned as every name is; the directory's own name
// (hwmon3, thermal_zone4) when it has no such link. Empty, with `stalled`
// set on `candidate`, when the link did not answer.
std::string device_name(const SysfsReader& reader, const std::string& device_dir,
                        SensorCandidate& candidate);

// Gives every candidate that shares its name with another one its device
// after an '@'; where that still leaves two alike (two inputs of one device
// with one label), the input's file stem follows ("nct6798/AUXTIN@nct6775.656/temp3").
// With `qualify_all` every candidate's `qualified` name is looked up, twin
// or not. Candidates that stalled keep their names.
void tell_twins_apart(const SysfsReader& reader, std::vector<SensorCandidate>& candidates,
                      bool qualify_all);

// The last part of `path`, and all before it.
std::string last_part(const std::string& path);
std::string parent_of(const std::string& path);
