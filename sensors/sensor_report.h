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
// A slow source and a k10temp's control value say why after their names,
// two blanks and a bracket on:
//          -  slow         nvme/Composite  (its label did not answer in time)
//       75.0  control      k10temp/Tctl  (a control value with an offset: ...)
std::string sensor_list_text(const SensorScan& scan);

// "heatlog: HEATLOG_SENSORS: no sensor matches 'PATTERN'\n" for each
// choosing pattern that chose nothing (an excluding one that excludes
// nothing is fine); "heatlog: HEATLOG_SENSORS: every sensor it chooses is
// excluded\n" when the selection chose nothing otherwise. Each line starts
// with the name of the program that says it (`program`: "heatlog" or
// "heatlog-record"), as do those of the two below.
std::string sensor_choice_errors(const SensorScan& scan, const std::string& program = "heatlog");

// "heatlog: sensor 'NAME' (PATH) did not answer in time; skipped\n" for each
// slow source (PATH: what of it stalled), "heatlog: DIRECTORY did not answer
// in time; its sensors were skipped\n" for each directory that could not be
// listed in time. Where an earlier run's reader is still stuck there, "has
// not answered since 2027-01-04 18:20:01" (local time) instead.
std::string slow_sensor_warnings(const SensorScan& scan, const std::string& program = "heatlog");

// "heatlog: cannot start the sensor reader: REASON\n" when no reader could be
// started (then nothing was read); empty otherwise.
std::string sensor_reader_failure(const SensorScan& scan, const std::string& program = "heatlog");

// All the three above say, on one line without the program's name, the
// parts joined by "; " (for the window's message line); empty when the scan
// had nothing to say.
std::string sensor_trouble(const SensorScan& scan);
