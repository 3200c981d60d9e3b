// What a scan has to say to a person or a script: the listing of every
// source, the patterns that chose nothing, the sources that did not answer.
#pragma once

#include <string>

#include "sensors/sensor_scan.h"

// One line per source: its value in degrees with one decimal ("-" when it
// held no number), its status word and its name, under a header line; last
// the hottest counted value and its source ("-" and "(none counted)" when
// none did). The value is right-aligned in 8 columns and the status
// left-aligned in 12, so the columns line up for a reader, and the first two
// fields never hold a blank, so a script splits a line at the first two runs
// of blanks and has the name, spaces and all, in the rest:
//      VALUE  STATUS       SENSOR
//       27.8  counted      acpitz
//      127.0  implausible  nct6798/AUXTIN0
//          -  fault        nct6798/AUXTIN1
//       55.0  hottest      coretemp/Package id 0
std::string sensor_list_text(const SensorScan& scan);

// "heatlog: HEATLOG_SENSORS: no sensor matches 'PATTERN'\n" for each
// pattern that chose nothing; each line starts with the name of the program
// that says it (`program`: "heatlog" or "heatlog-record"), as do these:
std::string sensor_choice_errors(const SensorScan& scan, const std::string& program = "heatlog");

// "heatlog: sensor 'NAME' (PATH) did not answer in time; skipped\n" for each
// slow source, "heatlog: DIRECTORY did not answer in time; its sensors were
// skipped\n" for each directory that could not be listed in time.
std::string slow_sensor_warnings(const SensorScan& scan, const std::string& program = "heatlog");
