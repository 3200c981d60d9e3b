// Taking a temperature from the kernel's sensors: every thermal zone and
// every hardware-monitor temperature input under a sysfs root, each with the
// name a user knows it by and whether it counts, and the hottest of those
// that count.
//
// What counts: a source chosen by HEATLOG_SENSORS (every one by default)
// whose file holds one decimal integer of millidegrees that a running machine
// can have (strictly between -128 and 127 degrees), from an input the kernel
// does not mark as faulty (tempN_fault 1) or switched off (tempN_enable 0).
// An hwmon device without temp*_input files of its own is read at
// hwmonN/device/temp*_input, as older drivers lay it out; an input reached
// twice (by links) is read once.
//
// Names (sensor_names): a zone's `type` ("acpitz"); an input's chip `name`
// and its tempN_label ("coretemp/Package id 0"), else "name/tempN"; where a
// file is missing, the directory's own name stands in. Where two devices
// give the same name, each is told apart by its device, never by the order
// of the scan ("coretemp/Core 0@coretemp.1").
//
// A k10temp device that shows Tdie has its Tctl not counted: on those parts
// Tctl carries a fixed offset for fan control and is no temperature.
//
// A source whose value, flag, label or name does not answer in time is
// Slow, and so is a directory whose listing does not: slow is not missing.
// Its row says what stalled, and a pattern that might have chosen it is no
// error for that run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sensors/bounded_sysfs.h"
#include "sensors/reader_marks.h"
#include "sensors/sensor_selection.h"
#include "sensors/sysfs_files.h"

enum class SensorStatus {
  Counted,      // chosen, and a temperature
  NotChosen,    // left out by the selection
  Fault,        // tempN_fault reads 1
  Disabled,     // tempN_enable reads 0
  Implausible,  // 127 degrees or more, -128 or less: a dead or disconnected input
  NotANumber,   // holds no single decimal integer that fits
  Unreadable,   // missing, no regular file (a FIFO, a directory), no permission, an I/O error
  Slow,         // did not answer in time
  Control,      // a k10temp's Tctl where the device shows Tdie
};

// One word each, as the listing prints them: "counted", "not-chosen",
// "fault", "disabled", "implausible", "not-a-number", "unreadable", "slow",
// "control".
const char* sensor_status_word(SensorStatus status);

struct SensorSource {
  std::string name;
  std::string path;  // the file holding the value; for a slow listing, the directory
  SensorStatus status = SensorStatus::Unreadable;
  bool has_value = false;  // the file held a number (even an implausible one)
  long millidegrees = 0;
  // Slow only: what did not answer ("value", "label", "name", "type",
  // "fault flag", "enable flag", "device link", "listing"), at which path,
  // and when an earlier reader got stuck there (Unix seconds; 0: this run
  // waited for it).
  std::string stalled;
  std::string stalled_path;
  std::int64_t stuck_since = 0;
};

enum class SensorClasses { ZonesAndInputs, ZonesOnly };

// heatlog-record, which a timer runs: a second for each read, five in all.
inline constexpr SysfsDeadlines kRecorderSensorDeadlines{std::chrono::milliseconds(1000),
                                                         std::chrono::milliseconds(5000)};
// The window, whose event loop waits meanwhile, and its sampling thread: a
// quarter of a second for each read, half a second in all.
inline constexpr SysfsDeadlines kWindowSensorDeadlines{std::chrono::milliseconds(250),
                                                       std::chrono::milliseconds(500)};

struct SensorScanRequest {
  std::string sysfs_root = "/sys";  // holds class/thermal and class/hwmon
  SensorSelection selection;        // no pattern: every source
  SysfsDeadlines deadlines = kRecorderSensorDeadlines;
  SensorClasses classes = SensorClasses::ZonesAndInputs;
  // The sources not chosen are read too (a listing shows their values);
  // otherwise they are not touched, so leaving out a slow sensor keeps it
  // from slowing every reading.
  bool read_unchosen = false;
  // False when only the reading matters (a timer's run, the event log's
  // column): the type, name and label files are then read only when the
  // selection chooses by name or a source did not answer (its warning names
  // it); otherwise each source carries its directory's name (thermal_zone0,
  // hwmon2/temp1). A chip's name, and a k10temp's labels, are read all the
  // same: they say whether its Tctl counts.
  bool names_needed = true;
  // Where the sensor readers of this user leave their marks (reader_marks):
  // a source an earlier run's reader is still stuck on is skipped at once.
  // Empty: none, only this process's own readers are known.
  std::string reader_marks_dir = default_reader_marks_dir();
};

struct SensorScan {
  std::vector<SensorSource> sources;  // zones, then inputs, each in natural order
  // Choosing patterns, as written, that no source matched; none while a
  // source's name is unknown because it did not answer (it might have).
  std::vector<std::string> unmatched_patterns;
  // The selection has patterns and chooses no source that exists (and no
  // source whose name is unknown might be chosen): an error, not "no sensor".
  bool chose_nothing = false;
  // Why no sensor reader could be started ("fork: ..."); nothing was read.
  std::string reader_failure;
  int hottest = -1;  // the first hottest counted source, or -1
};

// The scan, every read bounded by the request's deadlines (bounded_sysfs).
SensorScan scan_sensors(const SensorScanRequest& request);

// The same scan through `reader`, whose answers decide what is read next.
SensorScan scan_sensors_through(const SysfsReader& reader, const SensorScanRequest& request);

// The hottest counted temperature in degrees; false when none counted.
bool hottest_celsius(const SensorScan& scan, double& celsius);
